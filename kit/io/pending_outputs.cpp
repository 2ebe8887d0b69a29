#include "kit/io/pending_outputs.h"

#include "kit/io/signal_handlers.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace orvalen::kit {

namespace {

enum State : int { kPrepared, kPlaced, kKept };

}  // namespace

// What the signal handler reads only through atomics: the names are written
// before they are published, and a node is never freed while a handler may
// be walking the list.
struct PendingNode {
  std::unique_ptr<char[]> temporaryName, targetName, backupName;
  std::atomic<int> folder{-1};  // the names are in it
  std::atomic<const char*> temporary{nullptr};
  std::atomic<const char*> target{nullptr};
  std::atomic<const char*> backup{nullptr};
  std::atomic<int> state{kPrepared};
  std::atomic<PendingNode*> next{nullptr};
  PendingNode* previous = nullptr;  // guarded by the list's mutex
};

namespace {

// The one list of the process: a signal reaches the process, not a command.
std::atomic<PendingNode*> pendingHead{nullptr};
std::mutex pendingMutex;  // for those that change the list, never the handler
std::atomic<int> handlersRunning{0};
static_assert(std::atomic<PendingNode*>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

std::unique_ptr<char[]> copyOf(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// A handler that started before the memory left the list may still read it:
// the process is about to end then, and the memory stays.
template <typename T>
void freeUnlessWatched(std::unique_ptr<T> memory) {
  if (handlersRunning.load() != 0) {
    static_cast<void>(memory.release());
  }
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void undoPendingOutputs(int signal) {
  const int savedErrno = errno;
  handlersRunning.fetch_add(1);
  for (PendingNode* node = pendingHead.load(); node != nullptr; node = node->next.load()) {
    const char* backup = node->backup.load();
    const int folder = node->folder.load();
    switch (node->state.load()) {
      case kPrepared:
        ::unlinkat(folder, node->temporary.load(), 0);
        if (backup != nullptr) {
          ::unlinkat(folder, backup, 0);
        }
        break;
      case kPlaced:
        if (backup != nullptr) {
          ::renameat(folder, backup, folder, node->target.load());
        } else {
          ::unlinkat(folder, node->target.load(), 0);
        }
        break;
      default:
        break;
    }
  }
  // Ended by the signal itself, as without this handler: held back while the
  // handler runs, it comes as soon as the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  handlersRunning.fetch_sub(1);
  errno = savedErrno;
}

}  // namespace

PendingOutput::PendingOutput(int folder, std::string_view temporary, std::string_view target)
    : node_(std::make_unique<PendingNode>()) {
  node_->folder.store(folder);
  node_->temporaryName = copyOf(temporary);
  node_->targetName = copyOf(target);
  node_->temporary.store(node_->temporaryName.get());
  node_->target.store(node_->targetName.get());
  const std::lock_guard lock(pendingMutex);
  PendingNode* const first = pendingHead.load();
  node_->next.store(first);
  if (first != nullptr) {
    first->previous = node_.get();
  }
  pendingHead.store(node_.get());
}

PendingOutput::~PendingOutput() {
  {
    const std::lock_guard lock(pendingMutex);
    PendingNode* const after = node_->next.load();
    if (node_->previous != nullptr) {
      node_->previous->next.store(after);
    } else {
      pendingHead.store(after);
    }
    if (after != nullptr) {
      after->previous = node_->previous;
    }
  }
  if (handlersRunning.load() != 0) {
    static_cast<void>(node_->temporaryName.release());
    static_cast<void>(node_->targetName.release());
    static_cast<void>(node_->backupName.release());
  }
  freeUnlessWatched(std::move(node_));
}

void PendingOutput::setBackup(std::string_view backup) {
  dropBackup();
  node_->backupName = copyOf(backup);
  node_->backup.store(node_->backupName.get());
}

void PendingOutput::dropBackup() {
  node_->backup.store(nullptr);
  freeUnlessWatched(std::move(node_->backupName));
}

void PendingOutput::markPlaced() {
  node_->state.store(kPlaced);
}

void PendingOutput::markPrepared() {
  node_->state.store(kPrepared);
}

void PendingOutput::markKept() {
  node_->state.store(kKept);
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kEndingSignals) {
    sigaddset(&held, signal);
  }
  held_ = ::pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
}

SignalsHeld::~SignalsHeld() {
  if (held_) {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
}

void undoOutputsOnSignals() {
  for (const int signal : kEndingSignals) {
    installHandler(signal, undoPendingOutputs, true, kEndingSignals);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace orvalen::kit
