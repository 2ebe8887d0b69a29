#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <string_view>

// The outputs a command has under way, known to the signals that end it, so
// that neither a hidden temporary file nor a half-made set of outputs stays.
namespace orvalen::kit {

struct PendingNode;

// One output file while it is under way: a temporary file beside its target,
// later perhaps a second name that keeps the file it replaces, each a name in
// the folder open as `folder`, which stays open while this lives. While it
// lives a signal that ends the kit (see undoOutputsOnSignals) removes the
// temporary, or once placed puts the file that stood there back.
class PendingOutput {
 public:
  PendingOutput(int folder, std::string_view temporary, std::string_view target);
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // The name that keeps the replaced file (or holds its place), set before
  // the rename of the temporary.
  void setBackup(std::string_view backup);
  void dropBackup();
  // The temporary is now the target.
  void markPlaced();
  // The target is the file it was, and the temporary still to be removed.
  void markPrepared();
  // Nothing is left to undo.
  void markKept();

 private:
  std::unique_ptr<PendingNode> node_;
};

// Until it is destroyed, SIGINT, SIGTERM and SIGHUP are held back on this
// thread: the renames of a set of outputs are not cut in two.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
  bool held_ = false;
};

// For the whole process, from an entry point: SIGINT, SIGTERM and SIGHUP
// remove every temporary file of the outputs under way, put back the files
// that outputs already placed replaced, and then end the process as the
// signal would have; a signal the process was started to ignore stays
// ignored. SIGPIPE is ignored, so that a closed pipe is a write error the
// command reports.
void undoOutputsOnSignals();

}  // namespace orvalen::kit
