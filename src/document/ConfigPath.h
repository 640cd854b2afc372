#pragma once
#include <filesystem>

namespace corvane {

// Where the connection file "ZoduzARA.cfg" is read and written. Set once at
// start by InitConfigPath; tests point it at a temporary folder.
extern std::filesystem::path g_ConfigPath;

// The file next to the program when `programDir` is writable, else
// $XDG_CONFIG_HOME/CorvaneRPS/ZoduzARA.cfg (~/.config when XDG_CONFIG_HOME is
// unset or not absolute). The folder is not made here.
std::filesystem::path ResolveConfigPath(const std::filesystem::path& programDir);

// Makes the folder that holds `file`, and any missing folder above it,
// readable by the owner only (0700). False when it cannot be made.
bool MakeConfigFolder(const std::filesystem::path& file);

// Folder of the running executable (empty when it cannot be found).
std::filesystem::path ProgramFolder();

// g_ConfigPath = ResolveConfigPath(ProgramFolder()).
void InitConfigPath();

} // namespace corvane
