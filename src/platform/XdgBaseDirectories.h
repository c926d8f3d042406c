#pragma once

#include <QString>
#include <array>

// The XDG base-directory variables Veltoro reads, itself or through Qt's standard paths.
// Their rules say a relative path in one of them is invalid and is to be ignored: the
// reader then falls back as if the variable were not set. (A relative XDG_RUNTIME_DIR
// once put a relative socket into the single-instance holder's note, which later starts
// rightly refused.)
namespace XdgBaseDirectories {

// The variables that name one folder, and those that name a list of folders.
inline constexpr std::array<const char*, 4> folderVariables { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
    "XDG_RUNTIME_DIR" };
inline constexpr std::array<const char*, 2> listVariables { "XDG_DATA_DIRS", "XDG_CONFIG_DIRS" };

// The folder a variable names: empty when it is unset, empty or relative.
QString folder(const char* name);
// Takes what the rules call invalid out of the environment: a relative folder variable is
// unset, relative entries leave a list (which is unset when none is left). Readers that
// come later, Qt's standard paths and child processes included, then fall back as the
// rules say. Called first thing, before any thread reads the environment.
void ignoreRelativeFolders();

} // namespace XdgBaseDirectories
