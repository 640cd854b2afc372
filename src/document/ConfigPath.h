#pragma once
#include <filesystem>

namespace corvane {

// Where the connection file "ZoduzARA.cfg" is written ("Salvar"), and read
// first. Set once at start by InitConfigPath; tests point it at a temporary folder.
extern std::filesystem::path g_ConfigPath;
// The file next to a program whose folder cannot be written (where an
// administrator installs it): read when the user has no file of his own.
// Empty when g_ConfigPath is next to the program.
extern std::filesystem::path g_ConfigFallbackPath;

// Where the settings file `name` ("ZoduzARA.cfg", "Kestrin.def") is read:
// beside g_ConfigPath when it is there (a link counts, even one to nothing),
// else beside g_ConfigFallbackPath when that is set.
std::filesystem::path ConfigReadPath(const std::filesystem::path& name);

// The file next to the program when `programDir` is writable, else
// $XDG_CONFIG_HOME/CorvaneRPS/ZoduzARA.cfg (~/.config when XDG_CONFIG_HOME is
// unset or not absolute). The folder is not made here.
std::filesystem::path ResolveConfigPath(const std::filesystem::path& programDir);

// Makes the folder that holds `file`, and any missing folder above it,
// readable by the owner only (0700). False when it cannot be made.
bool MakeConfigFolder(const std::filesystem::path& file);

// Folder of the running executable (empty when it cannot be found).
std::filesystem::path ProgramFolder();

// g_ConfigPath = ResolveConfigPath(programDir), and g_ConfigFallbackPath
// the file in `programDir` when that is another place.
void InitConfigPath(const std::filesystem::path& programDir = ProgramFolder());

} // namespace corvane
