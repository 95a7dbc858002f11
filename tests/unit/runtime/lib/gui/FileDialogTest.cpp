// The file chooser's argument vector (every text one element, whatever it
// holds), the filters, the answered filter index and the answered paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/GuiFileDialog.h"

namespace zolv::runtime::gui::windows {
namespace {

using Arguments = std::vector<std::string>;

// A fresh request opens a file; kind 1 saves and kind 2 picks a folder. Each vector is compared
// whole, so the order of the options is fixed here along with their text.
TEST(FileDialog, ArgumentsByKind) {
  FileDialogRequest open;
  open.title = "Pick";
  EXPECT_EQ(fileDialogArguments(open, "zenity"), (Arguments{"zenity", "--file-selection", "--title=Pick"}));
  // Multiple selection also asks for a newline between the answers, the separator answeredPaths
  // splits at. A path that holds "|" therefore stays in one piece.
  open.allowMultiple = true;
  // A folder without a suggested name ends in a slash, so "/home/me" is passed as "/home/me/" and
  // is read as a folder to start in, not as a file called "me".
  open.initialFolder = "/home/me";
  EXPECT_EQ(fileDialogArguments(open, "zenity"),
            (Arguments{"zenity", "--file-selection", "--title=Pick", "--multiple", "--separator=\n",
                       "--filename=/home/me/"}));

  FileDialogRequest save;
  save.kind = 1;
  save.confirmOverwrite = true;
  // This folder already ends in a slash, so none is added before the name: "/tmp/" and
  // "report.txt" give "/tmp/report.txt".
  save.initialFolder = "/tmp/";
  save.suggestedName = "report.txt";
  save.allowMultiple = true;  // only for opening
  // An owner makes the chooser modal and passes the window's number in decimal, ahead of the
  // options of the kind.
  save.ownerWindow = 4194305;
  EXPECT_EQ(fileDialogArguments(save, "/usr/bin/zenity"),
            (Arguments{"/usr/bin/zenity", "--file-selection", "--modal", "--attach=4194305", "--save",
                       "--confirm-overwrite", "--filename=/tmp/report.txt"}));

  FileDialogRequest folder;
  folder.kind = 2;
  // A folder request drops its filters, and an empty title adds no "--title" element.
  folder.filters = {{"Images", "*.png"}};
  EXPECT_EQ(fileDialogArguments(folder, "zenity"), (Arguments{"zenity", "--file-selection", "--directory"}));
}

TEST(FileDialog, HostileTextsStayOneArgumentEach) {
  FileDialogRequest request;
  request.title = "It's \"$(rm -rf ~)\"\nnext line; `id` | cat";
  // The ";" between patterns becomes a space, while quotes and "$(x)" in the name pass through
  // unchanged.
  request.filters = {{"Name \"q\" $(x)", "*.a;*.b"}};
  const Arguments arguments = fileDialogArguments(request, "zenity");
  ASSERT_EQ(arguments.size(), 4u);
  EXPECT_EQ(arguments[2], "--title=It's \"$(rm -rf ~)\"\nnext line; `id` | cat");
  EXPECT_EQ(arguments[3], "--file-filter=Name \"q\" $(x) | *.a *.b");
}

TEST(FileDialog, FiltersAndTheAnsweredIndex) {
  FileDialogRequest request;
  // A filter with neither name nor pattern still gives an argument, "Files | *", so positions in
  // the list keep matching the filter indexes.
  request.filters = {{"Images", "*.png;*.bmp"}, {"", ""}};
  const Arguments arguments = fileDialogArguments(request, "zenity");
  ASSERT_EQ(arguments.size(), 4u);
  EXPECT_EQ(arguments[2], "--file-filter=Images | *.png *.bmp");
  EXPECT_EQ(arguments[3], "--file-filter=Files | *");
  // The requested index is kept within the list: with two filters 5 becomes 1, the last one, and
  // -1 becomes 0.
  const struct {
    std::int64_t requested, answered;
  } rows[] = {{5, 1}, {-1, 0}, {0, 0}, {1, 1}};
  for (const auto &row : rows) {
    request.filterIndex = row.requested;
    EXPECT_EQ(answeredFilterIndex(request), row.answered) << row.requested;
  }
  request.filters.clear();
  request.filterIndex = 3;
  EXPECT_EQ(answeredFilterIndex(request), 0);
  request.filters = {{"A", "*.a"}};
  request.kind = 2;
  EXPECT_EQ(answeredFilterIndex(request), 0);  // folders have no filters
}

TEST(FileDialog, AnsweredPaths) {
  FileDialogRequest open;
  EXPECT_EQ(answeredPaths(open, "/a/b c.txt\n"), (Arguments{"/a/b c.txt"}));
  open.allowMultiple = true;
  EXPECT_EQ(answeredPaths(open, "/a/one\n/a/two|x\n/a/three\n"), (Arguments{"/a/one", "/a/two|x", "/a/three"}));

  FileDialogRequest save;
  save.kind = 1;
  // The default extension is added only when the file name has none. A dot in a folder does not
  // count: "/tmp/dir.d/shot" still gets ".png", while "shot.jpg" is left as it is.
  save.defaultExtension = "png";
  EXPECT_EQ(answeredPaths(save, "/tmp/shot\n"), (Arguments{"/tmp/shot.png"}));
  EXPECT_EQ(answeredPaths(save, "/tmp/shot.jpg\n"), (Arguments{"/tmp/shot.jpg"}));
  EXPECT_EQ(answeredPaths(save, "/tmp/dir.d/shot\n"), (Arguments{"/tmp/dir.d/shot.png"}));
  save.defaultExtension = "";
  EXPECT_EQ(answeredPaths(save, "/tmp/shot\n"), (Arguments{"/tmp/shot"}));
  EXPECT_EQ(answeredPaths(save, "\n"), (Arguments{""}));  // the native refuses an empty path
}

TEST(FileDialog, NativeErrorsAreDialogExceptions) {
  // An initial folder that is not UTF-8 fails before any chooser runs.
  char folder[] = {'/', 't', static_cast<char>(0xC3), '(', 0};
  // 0xC3 opens a two-byte UTF-8 sequence, and "(" cannot continue one. The native still answers
  // with an empty list, so the failure is told by the pending error alone.
  void *answer = zolv_gui_windows_dialogs_NativeFileDialog_show(nullptr, 0, nullptr, folder, nullptr, 0, false,
                                                                nullptr, nullptr, false);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(zolv_collections_ArrayList_size(answer), 0);
  ASSERT_EQ(Zolv_hasPendingError(), 1);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "zolv.gui.windows.dialogs.DialogException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Setting the initial folder failed: Invalid argument");
  Zolv_clearLastErrorState();
}

} // namespace
} // namespace zolv::runtime::gui::windows
