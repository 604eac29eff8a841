#include "host/signals.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

namespace taviq::host {

namespace {

// The signals whose default action ends the process, besides the real-time ones.
// SIGXFSZ is ignored on purpose; SIGKILL and SIGSTOP cannot be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGVTALRM,
                                  SIGPROF, SIGIO,     SIGPWR,  SIGSYS};

// Everything the handler reads is plain data, set before it is marked in use.
struct sigaction previous[_NSIG];
volatile sig_atomic_t caught[_NSIG];

constexpr int kCleanups = 8;
volatile SignalCleanup cleanups[kCleanups];

constexpr int kTempFiles = 32;  // DOS's file table, a snapshot and an export at once
struct TempFile {
  char path[PATH_MAX];
  volatile sig_atomic_t used;
};
TempFile temp_files[kTempFiles];

unsigned hold_seconds = 0;

bool is_fault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP;
}

void on_ending_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  for (TempFile& f : temp_files)
    if (f.used) ::unlink(f.path);
  for (int i = 0; i < kCleanups; ++i)
    if (SignalCleanup cleanup = cleanups[i]) cleanup();
  // Then the signal as it was before: the default ends the process once this returns.
  // A fault of the processor comes back by itself when the instruction runs again.
  ::sigaction(sig, &previous[sig], nullptr);
  if (!(is_fault(sig) && info && info->si_code > 0)) ::raise(sig);
  errno = saved_errno;
}

void catch_one(int sig) {
  if (sig <= 0 || sig >= _NSIG || caught[sig]) return;
  struct sigaction now;
  if (::sigaction(sig, nullptr, &now) != 0) return;
  // A signal the process was started with ignored (nohup, a closed pipe not minded)
  // stays ignored.
  if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) return;
  previous[sig] = now;
  struct sigaction sa {};
  sa.sa_sigaction = on_ending_signal;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  if (::sigaction(sig, &sa, nullptr) == 0) caught[sig] = 1;
}

// Signals are let through while it waits, even where the file was made with them held.
void hold() {
  sigset_t none, before;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, &before);
  timespec left{time_t(hold_seconds), 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void catch_ending_signals() {
  for (int sig : kEndingSignals) catch_one(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_one(sig);
  if (const char* text = std::getenv("TAVIQ_TEST_HOLD_WRITES")) hold_seconds = unsigned(std::atoi(text));
  pc::set_temp_file_watch({track_temp_file, untrack_temp_file});
}

void add_signal_cleanup(SignalCleanup cleanup) {
  int free_slot = -1;
  for (int i = 0; i < kCleanups; ++i) {
    if (cleanups[i] == cleanup) return;
    if (!cleanups[i] && free_slot < 0) free_slot = i;
  }
  if (free_slot >= 0) cleanups[free_slot] = cleanup;
}

void remove_signal_cleanup(SignalCleanup cleanup) {
  for (int i = 0; i < kCleanups; ++i)
    if (cleanups[i] == cleanup) cleanups[i] = nullptr;
}

void track_temp_file(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= PATH_MAX) return;
  for (TempFile& f : temp_files) {
    if (f.used) continue;
    std::memcpy(f.path, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    f.used = 1;
    break;
  }
  if (hold_seconds) hold();
}

void untrack_temp_file(const char* path) {
  for (TempFile& f : temp_files)
    if (f.used && std::strcmp(f.path, path) == 0) f.used = 0;
}

}  // namespace taviq::host
