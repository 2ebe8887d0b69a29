#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "design/bookshelf.h"
#include "kit/io/pending_outputs.h"

namespace orvalen::kit {

// A file a command reads or writes, with what it is to the command ("the
// map"), for the messages.
struct NamedFile {
  std::string what;
  std::string path;
};

// The inputs of a command that reads a Bookshelf design and a placement of
// it: the .aux, the placement and the design's files.
inline std::vector<NamedFile> designInputs(const std::string& auxPath, const std::string& plPath,
                                           const BookshelfFiles& files) {
  return {{"the .aux file", auxPath},       {"the placement", plPath},
          {"the .nodes file", files.nodes}, {"the .nets file", files.nets},
          {"the .wts file", files.wts},     {"the .pl file", files.pl},
          {"the .scl file", files.scl}};
}

// What can be told before any long work about a command's outputs: each must
// be a file other than every input, every other output and standard output
// (`standardOutput`, a descriptor, or -1 for none), and must go into a folder
// that exists and takes new files; and standard output, when it is a file,
// may not be an input (appended to, it would change it). Files that exist
// are told apart by device and inode, so a hard link, a symbolic link or
// another spelling of a path is no other file; files still to come by the
// identity of their folder and their name, symbolic links followed. The
// message of the first that does not hold: "the trace and the SVG are the
// same file: PATH", "cannot write PATH: REASON".
std::optional<std::string> checkOutputs(std::span<const NamedFile> inputs,
                                        std::span<const NamedFile> outputs,
                                        int standardOutput = -1);

// The folder and a name in it.
std::string inFolder(const std::string& folder, std::string_view name);

// "the trace and the SVG are the same file: A and B" (A alone when the paths
// are one).
std::string sameFileMessage(const NamedFile& a, const NamedFile& b);

// Where an output goes, symbolic links followed: its folder and its name
// there. Nothing for a device or pipe, or when it cannot be written.
struct OutputPlace {
  bool exists = false;
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  std::string name;
};
std::optional<OutputPlace> outputPlace(const std::string& path);

// Writes `text` on `out` and flushes it; the message naming standard output
// when that fails. A failed allocation inside the stream is raised
// (std::bad_alloc), not taken for a write error.
std::optional<std::string> writeStandardOutput(std::ostream& out, std::string_view text);

// Flushes `out` and closes `descriptor`, the file below it: some file systems
// tell of a failed write only then. The message when either fails.
std::optional<std::string> closeStandardOutput(std::ostream& out, int descriptor);

// The output files of one command, written all or none. Each is written to a
// temporary file in its own folder, and only once every one is complete are
// they renamed into place; when anything fails, the files that stood there
// stay as they were and no temporary file is left, on a file system without
// hard links too. A device or a pipe (say /dev/null) is written straight, as
// it cannot be replaced, before any file is renamed.
class OutputFiles {
 public:
  // The calls that put a file in place, which a test can make fail: each
  // between two names in the folder open as `folder`.
  struct Calls {
    std::function<int(int folder, const char* from, const char* to)> link =
        [](int folder, const char* from, const char* to) {
          return ::linkat(folder, from, folder, to, 0);
        };
    std::function<int(int folder, const char* from, const char* to)> rename =
        [](int folder, const char* from, const char* to) {
          return ::renameat(folder, from, folder, to);
        };
  };
  // Takes one piece of an output; false once a write has failed.
  using PieceWriter = std::function<bool(std::string_view piece)>;

  OutputFiles();
  explicit OutputFiles(Calls calls);
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // Removes the temporary files, and puts back the files that outputs
  // placed and not kept replaced.
  ~OutputFiles();

  // Writes `content` to a temporary file beside `path`; the message
  // ("cannot write PATH: REASON") when a write, the flush or the close fails.
  std::optional<std::string> prepare(const std::string& path, std::string_view content);
  // As prepare, with the content given in pieces to the writer `produce` is
  // handed, so that a large output is never whole in memory.
  std::optional<std::string> prepare(const std::string& path,
                                     const std::function<void(const PieceWriter&)>& produce);
  // Puts every prepared output in place, keeping what each replaced under a
  // second name until keep(); when one cannot be placed, those placed before
  // it are put back as they were.
  std::optional<std::string> place();
  // The placed outputs stay, and what they replaced goes.
  void keep();
  // place, then keep.
  std::optional<std::string> commit();

 private:
  class FolderHandle;
  struct Output {
    std::string path;    // as the command was given it
    std::string target;  // the file it becomes, symbolic links followed
    // Its folder, open, and the names in it, so that no path made of the
    // folder and a name longer than the target's is ever needed.
    std::shared_ptr<const FolderHandle> folder;
    std::string name;                        // the target's
    std::string temporary;                   // empty once renamed, and for a device or pipe
    std::string backup;                      // a second name for the file it replaces
    std::string content;                     // for a device or pipe, written when placed
    std::unique_ptr<PendingOutput> pending;  // what a signal undoes
    bool direct = false;
    bool existed = false;     // a file stood at the target when placed
    bool movedAside = false;  // that file is at the backup's name, not linked there
    bool placed = false;
  };
  std::optional<std::string> open(const std::string& path, Output*& output, int& descriptor);
  // Second names for the files to be replaced, made before any rename.
  std::optional<std::string> makeBackups();
  // Undoes the renames made so far.
  void putBack();
  void removeLeftovers();

  Calls calls_;
  // One descriptor a folder, shared by its outputs: a sweep's traces may be many.
  std::map<std::string, std::shared_ptr<const FolderHandle>> openFolders_;
  std::vector<Output> outputs_;
  std::set<std::string> folders_;  // of the files placed
};

// A command's one output, written as OutputFiles writes it: the message when
// it could not be put in place whole, the file that stood there kept.
std::optional<std::string> writeOutputFile(const std::string& path, std::string_view content);

// The pictures are built on string streams, which take a failed allocation
// for the end of their text. A picture without its first or last line is
// such a failure and raises std::bad_alloc.
void requireWholeSvg(std::string_view svg);

}  // namespace orvalen::kit
