/*
 * Gives tests a private scratch folder and small helpers to write, read and split files in it.
 * TempDir creates a uniquely named folder when constructed and deletes the whole tree when
 * destroyed, so files made through operator/ vanish when the object leaves scope. The helpers open
 * files in binary mode, so CR LF endings are never translated.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// A fresh directory under the system's temp folder, removed with its content.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        // Tries fresh random names until create_directory reports that it made a new folder; false
        // means the name was already taken.
        for (;;) {
            m_path = std::filesystem::temp_directory_path() /
                     ("corvane-doc-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(m_path))
                break;
        }
    }
    ~TempDir()
    {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Copying is deleted so only one object ever removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void WriteTextFile(const std::filesystem::path& p, std::string_view content)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadTextFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits on CR LF; the text must end with one.
inline std::vector<std::string> SplitCrLf(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string_view::npos; start = pos + 2)
        lines.emplace_back(text.substr(start, pos - start));
    // A trailing part without CR LF becomes a marker line that no expectation matches, e.g.
    // "a\r\nb" gives {"a", "<no CR LF at end>"}; empty text gives no lines.
    if (start != text.size())
        lines.emplace_back("<no CR LF at end>");
    return lines;
}
