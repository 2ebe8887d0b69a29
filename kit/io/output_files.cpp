#include "kit/io/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <tuple>

namespace orvalen::kit {
namespace {

std::string reason(int error) {
  return error != 0 ? std::strerror(error) : "write error";
}

std::string cannotWrite(const std::string& path, int error) {
  return "cannot write " + path + ": " + reason(error);
}

std::string standardOutputFailed(int error) {
  return "cannot write standard output: " + reason(error);
}

std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string baseOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Where an output goes and what stands there now.
struct Resolved {
  std::string target;  // absolute, symbolic links followed; for a device or pipe, the path given
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  // The folder it goes into and its name there: a file still to come is
  // told apart by these, so a folder reached by two paths (a bind mount, a
  // link) holds one file of a name.
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  std::string name;
};

std::optional<std::string> resolveOutput(const std::string& path, Resolved& resolved) {
  if (path.empty()) {
    return cannotWrite(path, ENOENT);
  }
  struct stat status {};
  if (path.back() == '/') {
    // Only a folder can be named so, and a folder is no output.
    return cannotWrite(path, ::stat(path.c_str(), &status) == 0 ? EISDIR : errno);
  }
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) {
      return cannotWrite(path, EISDIR);
    }
    // A device or a pipe, perhaps through a link no path can follow
    // (/dev/stdout to a pipe): written straight, through the path given.
    if (::access(path.c_str(), W_OK) != 0) {
      return cannotWrite(path, errno);
    }
    resolved.exists = true;
    resolved.mode = status.st_mode;
    resolved.target = path;
    return std::nullopt;
  }
  // The file a symbolic link names is written, and the link stays.
  std::string name = path;
  for (int links = 0;; ++links) {
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      break;
    }
    if (links == 40) {
      return cannotWrite(path, ELOOP);
    }
    std::error_code error;
    const std::string to = std::filesystem::read_symlink(name, error).string();
    if (error) {
      return cannotWrite(path, error.value());
    }
    const std::size_t slash = name.rfind('/');
    name = to.starts_with('/') || slash == std::string::npos ? to : name.substr(0, slash + 1) + to;
  }
  if (::stat(name.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      // What the links led to changed in the meantime.
      return cannotWrite(path, EISDIR);
    }
    if (::access(name.c_str(), W_OK) != 0) {
      return cannotWrite(path, errno);
    }
    resolved.exists = true;
    resolved.regular = true;
    resolved.device = status.st_dev;
    resolved.inode = status.st_ino;
    resolved.mode = status.st_mode;
    resolved.owner = status.st_uid;
    resolved.group = status.st_gid;
  } else if (errno != ENOENT) {
    return cannotWrite(path, errno);
  }
  const std::string folder = folderOf(name);
  struct stat folderStatus {};
  if (::stat(folder.c_str(), &folderStatus) != 0) {
    return cannotWrite(path, errno);
  }
  if (!S_ISDIR(folderStatus.st_mode)) {
    return cannotWrite(path, ENOTDIR);
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return cannotWrite(path, errno);
  }
  resolved.folderDevice = folderStatus.st_dev;
  resolved.folderInode = folderStatus.st_ino;
  resolved.name = baseOf(name);
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(folder, error);
  if (error) {
    return cannotWrite(path, error.value());
  }
  resolved.target = (real / baseOf(name)).string();
  return std::nullopt;
}

bool sameFile(const Resolved& a, const struct stat& b) {
  return a.regular && S_ISREG(b.st_mode) && a.device == b.st_dev && a.inode == b.st_ino;
}

// A name beside `target` (a name in its folder) that no file has yet, for a
// temporary file or a backup. Made and used within the open folder, it needs
// no room in a path, however near the longest path the target's is.
std::string freshName(const std::string& target) {
  static std::atomic<unsigned> serial{0};
  std::string name = ".";
  // Short enough that a long file name leaves room for the rest.
  name.append(baseOf(target).substr(0, 100))
      .append(".orvalen-kit-")
      .append(std::to_string(::getpid()))
      .append("-")
      .append(std::to_string(serial++));
  return name;
}

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  int get() const { return descriptor_; }
  // Closes it; false, with errno, when the close tells of a failure.
  bool close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return ::close(descriptor) == 0 || errno == EINTR;
  }

 private:
  int descriptor_;
};

bool writeAll(int descriptor, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(descriptor, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Restores the exceptions a stream raised when it was handed over.
class ExceptionsRestored {
 public:
  explicit ExceptionsRestored(std::ostream& out) : out_(out), mask_(out.exceptions()) {}
  ExceptionsRestored(const ExceptionsRestored&) = delete;
  ExceptionsRestored& operator=(const ExceptionsRestored&) = delete;
  ~ExceptionsRestored() {
    try {
      out_.exceptions(mask_);
    } catch (...) {
      // The stream is bad and raised that before: it stays bad.
    }
  }

 private:
  std::ostream& out_;
  std::ios::iostate mask_;
};

}  // namespace

// A folder open for the calls that name files in it, closed with the last
// output that uses it.
class OutputFiles::FolderHandle {
 public:
  explicit FolderHandle(int descriptor) : descriptor_(descriptor) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle() { ::close(descriptor_); }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

std::string inFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  return path.append(name);
}

std::string sameFileMessage(const NamedFile& a, const NamedFile& b) {
  return a.what + " and " + b.what +
         " are the same file: " + (a.path == b.path ? a.path : a.path + " and " + b.path);
}

std::optional<std::string> checkOutputs(std::span<const NamedFile> inputs,
                                        std::span<const NamedFile> outputs, int standardOutput) {
  // Looked at once each: a sweep's traces may be many outputs.
  std::vector<std::optional<struct stat>> inputStatus;
  for (const NamedFile& input : inputs) {
    struct stat status {};
    const bool found = !input.path.empty() && ::stat(input.path.c_str(), &status) == 0;
    inputStatus.push_back(found ? std::optional(status) : std::nullopt);
  }
  struct stat outStatus {};
  const bool outFound = standardOutput >= 0 && ::fstat(standardOutput, &outStatus) == 0;
  // Appended to (>>), an input would change as the command writes.
  for (std::size_t i = 0; outFound && S_ISREG(outStatus.st_mode) && i < inputs.size(); ++i) {
    if (inputStatus[i] && S_ISREG(inputStatus[i]->st_mode) &&
        inputStatus[i]->st_dev == outStatus.st_dev && inputStatus[i]->st_ino == outStatus.st_ino) {
      return "standard output and " + inputs[i].what + " are the same file: " + inputs[i].path;
    }
  }
  // Earlier outputs by what they are: a file by its identity, a file still
  // to come by its folder's identity and its name. Two outputs to one device
  // or pipe take turns there, as two redirections would.
  std::map<std::pair<dev_t, ino_t>, std::size_t> existing;
  std::map<std::tuple<dev_t, ino_t, std::string>, std::size_t> toCome;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const NamedFile& output = outputs[k];
    Resolved resolved;
    if (auto problem = resolveOutput(output.path, resolved)) {
      return problem;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputStatus[i] && sameFile(resolved, *inputStatus[i])) {
        return sameFileMessage(output, inputs[i]);
      }
    }
    if (outFound && sameFile(resolved, outStatus)) {
      return output.what + " and standard output are the same file: " + output.path;
    }
    if (!resolved.exists) {
      const auto place = std::tuple(resolved.folderDevice, resolved.folderInode, resolved.name);
      if (const auto [at, fresh] = toCome.emplace(place, k); !fresh) {
        return sameFileMessage(outputs[at->second], output);
      }
    } else if (resolved.regular) {
      const auto [at, fresh] = existing.emplace(std::pair{resolved.device, resolved.inode}, k);
      if (!fresh) {
        return sameFileMessage(outputs[at->second], output);
      }
    }
  }
  return std::nullopt;
}

std::optional<OutputPlace> outputPlace(const std::string& path) {
  Resolved resolved;
  if (resolveOutput(path, resolved) || (resolved.exists && !resolved.regular)) {
    return std::nullopt;
  }
  return OutputPlace{resolved.exists, resolved.folderDevice, resolved.folderInode, resolved.name};
}

std::optional<std::string> writeStandardOutput(std::ostream& out, std::string_view text) {
  if (!out.good()) {
    return standardOutputFailed(0);
  }
  const ExceptionsRestored restored(out);
  errno = 0;
  try {
    // Raised, a failure inside the stream's buffer reaches this function:
    // a write error as std::ios_base::failure, a failed allocation as itself.
    out.exceptions(out.exceptions() | std::ios::badbit);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return standardOutputFailed(errno);
  }
  return std::nullopt;
}

std::optional<std::string> closeStandardOutput(std::ostream& out, int descriptor) {
  errno = 0;
  if (!out.flush()) {
    return standardOutputFailed(errno);
  }
  if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EBADF && errno != EINTR) {
    return standardOutputFailed(errno);
  }
  return std::nullopt;
}

OutputFiles::OutputFiles() = default;

OutputFiles::OutputFiles(Calls calls) : calls_(std::move(calls)) {}

OutputFiles::~OutputFiles() {
  removeLeftovers();
}

void OutputFiles::removeLeftovers() {
  const SignalsHeld held;
  putBack();
  for (Output& output : outputs_) {
    if (!output.temporary.empty()) {
      ::unlinkat(output.folder->get(), output.temporary.c_str(), 0);
      output.temporary.clear();
    }
    if (!output.backup.empty()) {
      ::unlinkat(output.folder->get(), output.backup.c_str(), 0);
      output.backup.clear();
    }
    output.pending.reset();
  }
}

std::optional<std::string> OutputFiles::open(const std::string& path, Output*& opened,
                                             int& descriptor) {
  Resolved resolved;
  if (auto problem = resolveOutput(path, resolved)) {
    return problem;
  }
  Output& output = outputs_.emplace_back();
  opened = &output;
  output.path = path;
  output.target = resolved.target;
  if (resolved.exists && !resolved.regular) {
    output.direct = true;
    return std::nullopt;
  }
  const std::string folder = folderOf(output.target);
  auto& shared = openFolders_[folder];
  if (!shared) {
#ifdef O_PATH
    // Only to name files in: a folder that may be written but not listed will do.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int handle = ::open(folder.c_str(), flags);
    if (handle < 0) {
      const int error = errno;
      openFolders_.erase(folder);
      return cannotWrite(path, error);
    }
    shared = std::make_shared<const FolderHandle>(handle);
  }
  output.folder = shared;
  output.name = baseOf(output.target);
  const int at = output.folder->get();
  for (int attempt = 0; descriptor < 0; ++attempt) {
    // Made and made known to the signals at one go, so that a signal
    // between the two leaves no file and removes none of another's.
    const SignalsHeld held;
    output.temporary = freshName(output.target);
    descriptor =
        ::openat(at, output.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      const int error = errno;
      output.temporary.clear();
      if (error != EEXIST || attempt == 100) {
        return cannotWrite(path, error);
      }
    } else {
      try {
        output.pending = std::make_unique<PendingOutput>(at, output.temporary, output.name);
      } catch (...) {
        ::close(descriptor);
        throw;
      }
    }
  }
  if (resolved.exists) {
    // The file keeps what it allowed whom; where that cannot be (another
    // owner), it takes what a new file would.
    static_cast<void>(::fchown(descriptor, resolved.owner, resolved.group));
    static_cast<void>(::fchmod(descriptor, resolved.mode & 0777));
  }
  return std::nullopt;
}

std::optional<std::string> OutputFiles::prepare(const std::string& path, std::string_view content) {
  return prepare(path, [content](const PieceWriter& write) { write(content); });
}

std::optional<std::string> OutputFiles::prepare(
    const std::string& path, const std::function<void(const PieceWriter&)>& produce) {
  Output* output = nullptr;
  int descriptor = -1;
  if (auto problem = open(path, output, descriptor)) {
    return problem;
  }
  if (output->direct) {
    produce([output](std::string_view piece) {
      output->content.append(piece);
      return true;
    });
    return std::nullopt;
  }
  Descriptor file(descriptor);
  int error = 0;
  produce([&](std::string_view piece) {
    if (error == 0 && !writeAll(file.get(), piece)) {
      error = errno != 0 ? errno : EIO;
    }
    return error == 0;
  });
  if (error != 0) {
    return cannotWrite(path, error);
  }
  // A file system may report a lack of room only when the data goes to disk.
  if (::fsync(file.get()) != 0 && errno != EINVAL) {
    return cannotWrite(path, errno);
  }
  if (!file.close()) {
    return cannotWrite(path, errno);
  }
  return std::nullopt;
}

std::optional<std::string> OutputFiles::makeBackups() {
  for (Output& output : outputs_) {
    struct stat status {};
    if (output.direct ||
        ::fstatat(output.folder->get(), output.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    const int at = output.folder->get();
    output.existed = true;
    if (S_ISDIR(status.st_mode)) {
      continue;  // no rename replaces it, and it needs no keeping
    }
    int error = 0;
    for (int attempt = 0; attempt < 100 && output.backup.empty(); ++attempt) {
      std::string backup = freshName(output.target);
      if (calls_.link(at, output.name.c_str(), backup.c_str()) == 0) {
        output.backup = std::move(backup);
      } else if (errno != EEXIST) {
        error = errno;
        break;
      }
    }
    // No second link (a file system without them, a file at its limit of
    // links): a name of its own is held for the file to step aside to.
    for (int attempt = 0; attempt < 100 && output.backup.empty(); ++attempt) {
      std::string backup = freshName(output.target);
      const int held = ::openat(at, backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (held >= 0) {
        ::close(held);
        output.backup = std::move(backup);
        output.movedAside = true;
      } else if (errno != EEXIST) {
        error = errno;
        break;
      }
    }
    if (output.backup.empty()) {
      return cannotWrite(output.path, error != 0 ? error : EEXIST);
    }
    output.pending->setBackup(output.backup);
  }
  return std::nullopt;
}

std::optional<std::string> OutputFiles::place() {
  // A device or pipe cannot be put back, so it goes before anything is renamed.
  for (const Output& output : outputs_) {
    if (!output.direct) {
      continue;
    }
    Descriptor file(::open(output.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || !writeAll(file.get(), output.content) || !file.close()) {
      return cannotWrite(output.path, errno);
    }
  }
  // What may allocate comes before the first rename, so that a failed
  // allocation cannot stop the renames halfway, and a signal waits until
  // they are all made or all undone.
  folders_.clear();
  for (const Output& output : outputs_) {
    if (!output.direct) {
      folders_.insert(folderOf(output.target));
    }
  }
  const SignalsHeld held;
  if (auto problem = makeBackups()) {
    return problem;
  }
  for (Output& output : outputs_) {
    if (output.direct) {
      continue;
    }
    if (output.movedAside) {
      // Placed already in that the file that stood there has left.
      output.placed =
          calls_.rename(output.folder->get(), output.name.c_str(), output.backup.c_str()) == 0;
    }
    if ((output.movedAside && !output.placed) ||
        calls_.rename(output.folder->get(), output.temporary.c_str(), output.name.c_str()) != 0) {
      const int error = errno;
      putBack();
      return cannotWrite(output.path, error);
    }
    output.temporary.clear();
    output.placed = true;
    output.pending->markPlaced();
  }
  return std::nullopt;
}

void OutputFiles::keep() {
  {
    const SignalsHeld held;
    for (Output& output : outputs_) {
      if (output.pending) {
        output.pending->markKept();
      }
      if (output.placed && !output.backup.empty()) {
        ::unlinkat(output.folder->get(), output.backup.c_str(), 0);
        output.backup.clear();
      }
      output.placed = false;
    }
  }
  // The renames themselves reach the disk with their folders.
  for (const std::string& folder : folders_) {
    Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() >= 0) {
      static_cast<void>(::fsync(opened.get()));
    }
  }
  folders_.clear();
  outputs_.clear();
  openFolders_.clear();
}

std::optional<std::string> OutputFiles::commit() {
  if (auto problem = place()) {
    return problem;
  }
  keep();
  return std::nullopt;
}

void OutputFiles::putBack() {
  for (Output& output : outputs_) {
    if (!output.placed) {
      continue;
    }
    if (!output.backup.empty()) {
      // Should the rename fail, the backup is the only copy of the old file: it stays.
      calls_.rename(output.folder->get(), output.backup.c_str(), output.name.c_str());
      output.backup.clear();
      output.pending->dropBackup();
    } else if (!output.existed) {
      ::unlinkat(output.folder->get(), output.name.c_str(), 0);
    }
    output.placed = false;
    // A file that stepped aside and came back leaves its temporary to remove.
    if (output.temporary.empty()) {
      output.pending->markKept();
    } else {
      output.pending->markPrepared();
    }
  }
}

void requireWholeSvg(std::string_view svg) {
  if (!svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") ||
      !svg.ends_with("</svg>\n")) {
    throw std::bad_alloc();
  }
}

std::optional<std::string> writeOutputFile(const std::string& path, std::string_view content) {
  OutputFiles files;
  if (auto problem = files.prepare(path, content)) {
    return problem;
  }
  return files.commit();
}

}  // namespace orvalen::kit
