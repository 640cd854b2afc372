/*
 * Decides where the connection file and the files beside it are read and written. InitConfigPath
 * sets two globals: the write path, which is the program folder when that is writable and
 * otherwise the user's XDG config folder, and a fallback beside the program. ConfigReadPath then
 * chooses between those two places for each file name. MakeConfigFolder creates the chain of
 * folders before a file is written.
 */
#include "document/ConfigPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "document/ConnectionConfig.h"

namespace corvane {

std::filesystem::path g_ConfigPath;
std::filesystem::path g_ConfigFallbackPath;

namespace {

std::filesystem::path HomeFolder()
{
    // HOME comes first, then the password-database entry. When both fail, an empty path is
    // returned and the config folder becomes the relative ".config".
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::filesystem::path UserConfigFolder()
{
    // Relative values are ignored, as the base-directory rules ask.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
        return xdg;
    // Example: with HOME=/home/u, this gives /home/u/.config.
    return HomeFolder() / ".config";
}

} // namespace

std::filesystem::path ResolveConfigPath(const std::filesystem::path& programDir)
{
    std::error_code ec;
    if (!programDir.empty() && std::filesystem::is_directory(programDir, ec)
        && access(programDir.c_str(), W_OK) == 0)
        return programDir / kConnectionConfigFileName;
    return UserConfigFolder() / "CorvaneRPS" / kConnectionConfigFileName;
}

bool MakeConfigFolder(const std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (folder.empty() || fs::is_directory(folder, ec))
        return true;
    // Outermost missing folder first.
    std::vector<fs::path> missing;
    // Walks upward and collects each missing folder, stopping at the root, whose parent is itself.
    // Example: if /a exists, this collects /a/b/c and then /a/b.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // create_directory returns false for a folder that already exists, so a folder made in the
        // meantime is still accepted.
        if (!fs::create_directory(*it, ec) && !fs::is_directory(*it, ec))
            return false;
        // A failure to set the permissions is ignored, since the error goes to ec.
        fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return fs::is_directory(folder, ec);
}

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    // This relies on the Linux /proc link to the running executable.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe.parent_path();
}

void InitConfigPath(const std::filesystem::path& programDir)
{
    g_ConfigPath = ResolveConfigPath(programDir);
    const std::filesystem::path beside = programDir / kConnectionConfigFileName;
    // The fallback stays empty when it would be the same file as the write path.
    g_ConfigFallbackPath = programDir.empty() || g_ConfigPath == beside ? std::filesystem::path{} : beside;
}

std::filesystem::path ConfigReadPath(const std::filesystem::path& name)
{
    const std::filesystem::path own = g_ConfigPath.parent_path() / name;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present.
    const bool ownIsThere = std::filesystem::symlink_status(own, ec).type() != std::filesystem::file_type::not_found;
    if (ownIsThere || g_ConfigFallbackPath.empty())
        return own;
    return g_ConfigFallbackPath.parent_path() / name;
}

} // namespace corvane
