/*
 * Decides where the connection file lives: beside the program when its folder is a writable
 * directory, else in CorvaneRPS under the user's configuration folder. InitConfigPath stores the
 * answer in g_ConfigPath, which is empty until it runs.
 */
#include "app/ConfigPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "document/ConnectionConfig.h"

namespace corvane {

std::filesystem::path g_ConfigPath;

namespace {

std::filesystem::path HomeFolder()
{
    // HOME wins when set and non-empty, then the password database; with neither the result is
    // empty and the fallback becomes the relative path .config/CorvaneRPS.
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

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the empty folder sends ResolveConfigPath to the user folder.
    return ec ? std::filesystem::path{} : exe.parent_path();
}

void InitConfigPath()
{
    g_ConfigPath = ResolveConfigPath(ProgramFolder());
}

} // namespace corvane
