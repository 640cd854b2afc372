#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

#include "app/CommandIds.h"

namespace corvane {

// The user's profile: organisation "Velloq", application "Upload/Download",
// group "Settings", in the framework's settings file format. It is read
// where it is; a write locks it, changes only its own keys in the file as
// it is at that moment and replaces it through a file readable by its owner
// alone (a link to it stays a link); a change that would not read back as
// meant, or would leave a profile that cannot be read, is not written. A
// profile that is there but cannot be read, or with a password line its
// reading does not take for that key of "Settings" nor for a key of another
// named section under the section line written above it, is never taken for
// one without values: the page passwords read as unknown, and nothing is
// written over it. A read during another process's save finds the file as it
// was before the save or after it.
class AppSettings {
public:
    static constexpr int kDefaultWidth = 644;
    static constexpr int kDefaultHeight = 436;
    using Passwords = std::array<QString, kPageCount>;

    // "Password1" to "Password5", in page order; none when the profile
    // cannot be read. An empty password leaves its page open.
    static std::optional<Passwords> PagePasswords();
    static std::optional<QString> PagePassword(int page);
    // Whether page n asks for a password (also when it cannot be known).
    static bool PageGuarded(int page);
    // All five.
    static bool SetPagePasswords(const Passwords& passwords);
    // Those that differ from `shown`, the values the user started from.
    static bool SetPagePasswords(const Passwords& passwords, const Passwords& shown);

    // "Left", "Top", "Width", "Height" (0, 0, 644, 436 when absent).
    static QRect Placement();
    // Whether a placement was ever saved (none on the first start).
    static bool HasPlacement();
    static bool SetPlacement(const QRect& rect);

    static int Split();

    // The recent files, most recent first (group "Recent File List", "File1" to "File4").
    static constexpr int kRecentFileCount = 4;
    static QStringList RecentFiles();
    static bool SetRecentFiles(const QStringList& files);
    // `change` applied to the list as the file holds it, under the lock; the
    // list written, or none when it could not be.
    static std::optional<QStringList> UpdateRecentFiles(const std::function<void(QStringList&)>& change);

    // Where the profile is stored.
    static QString FileName();

    // Message `id` (a "%s" for the file) naming the profile, and shown.
    static QString MessageNamingFile(uint32_t id);
    static void Report(QWidget* parent, uint32_t id);
    static constexpr uint32_t IDS_PROFILE_UNREADABLE = 7301;
    static constexpr uint32_t IDS_PROFILE_NOT_SAVED = 7302;
};

} // namespace corvane
