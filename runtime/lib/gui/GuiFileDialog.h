// The native file dialog: the desktop's file chooser (zenity) run as a child
// process with an argument vector, modal on the calling thread (which serves
// its windows meanwhile), its answer returned as a list of the chosen
// filter's index and the chosen paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/frames/RaisedErrors.h"

extern "C" void *zolv_gui_windows_dialogs_NativeFileDialog_show(void *owner, std::int64_t kind, void *title,
                                                                void *initialFolder, void *filters,
                                                                std::int64_t filterIndex, bool allowMultiple,
                                                                void *suggestedName, void *defaultExtension,
                                                                bool confirmOverwrite);

namespace zolv::runtime::gui::windows {

inline constexpr const char *DialogExceptionType = raised::DialogException;

struct FileDialogFilter {
  std::string name;      // "Files" when empty
  std::string patterns;  // "*" when empty; ';'-separated
};

struct FileDialogRequest {
  std::int64_t kind = 0;  // 0 open a file, 1 save a file, 2 pick a folder
  std::string title;
  std::string initialFolder;
  std::vector<FileDialogFilter> filters;
  std::int64_t filterIndex = 0;
  bool allowMultiple = false;
  std::string suggestedName;
  std::string defaultExtension;  // leading dots removed
  bool confirmOverwrite = false;
  std::uint64_t ownerWindow = 0;  // 0: no owner
};

// The chooser's argument vector (the program first), one element for each
// option whatever the texts hold.
std::vector<std::string> fileDialogArguments(const FileDialogRequest &request, const std::string &program);
// The filter index the answer reports: the requested one within the filters
// (0 without any).
std::int64_t answeredFilterIndex(const FileDialogRequest &request);
// The chosen paths in the chooser's output; a saved name without an
// extension gets the default one.
std::vector<std::string> answeredPaths(const FileDialogRequest &request, const std::string &output);

} // namespace zolv::runtime::gui::windows
