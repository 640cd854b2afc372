#pragma once
#include <array>

#include <QRect>
#include <QString>
#include <QStringList>

#include "app/CommandIds.h"

namespace corvane {

// The user's profile: organisation "Velloq", application "Upload/Download",
// group "Settings". Passwords are kept plain, so the file is written
// readable by its owner alone from the moment it is created.
class AppSettings {
public:
    static constexpr int kDefaultWidth = 644;
    static constexpr int kDefaultHeight = 436;

    // Page n's password ("Password<n+1>"); empty when the page is open.
    static QString PagePassword(int page);
    static std::array<QString, kPageCount> PagePasswords();
    static void SetPagePasswords(const std::array<QString, kPageCount>& passwords);

    // "Left", "Top", "Width", "Height" (0, 0, 644, 436 when absent).
    static QRect Placement();
    // Whether a placement was ever saved (none on the first start).
    static bool HasPlacement();
    static void SetPlacement(const QRect& rect);

    static int Split();

    // The recent files, most recent first (group "Recent File List", "File1" to "File4").
    static constexpr int kRecentFileCount = 4;
    static QStringList RecentFiles();
    static void SetRecentFiles(const QStringList& files);

    // Where the profile is stored.
    static QString FileName();
};

} // namespace corvane
