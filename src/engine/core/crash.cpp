#include "engine/core/crash.h"

#include <cxxabi.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace pw::crash {

namespace {

// Everything the handler needs is ready before a crash: it must not build strings or allocate until the
// report's essentials are on disk.
std::string g_path;
std::string g_header;
char g_what[512];
volatile std::sig_atomic_t g_busy = 0;
char g_tail[64 * 256];

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void put(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= (size_t)w;
  }
}
void put(int fd, const char* s) { put(fd, s, std::strlen(s)); }

void put_num(int fd, unsigned long long v, int base = 10) {
  char buf[32];
  int i = sizeof buf;
  do {
    buf[--i] = "0123456789abcdef"[v % base];
    v /= base;
  } while (v && i > 0);
  if (base == 16) put(fd, "0x");
  put(fd, buf + i, sizeof buf - i);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (aborted)";
    default:
      return "signal";
  }
}

void on_signal(int sig, siginfo_t* info, void*) {
  if (g_busy) {  // a crash inside the report: give up at once
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_busy = 1;
  // If the names below hang (a lock held by the crashed code), the alarm ends the process.
  alarm(10);
  int fd = ::open(g_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    put(fd, g_header.data(), g_header.size());
    put(fd, "signal: ");
    put(fd, signal_name(sig));
    if (info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS)) {  // a fault, not a kill
      put(fd, " at address ");
      put_num(fd, (unsigned long long)(uintptr_t)info->si_addr, 16);
    }
    put(fd, "\n");
    if (g_what[0]) {
      put(fd, "uncaught exception: ");
      put(fd, g_what);
      put(fd, "\n");
    }
    void* frames[64];
    int n = backtrace(frames, 64);
    put(fd, "\nbacktrace:\n");
    backtrace_symbols_fd(frames, n, fd);
    put(fd, "\nlast log lines:\n");
    size_t t = log::copy_tail(g_tail, sizeof g_tail);
    put(fd, g_tail, t);
    // Readable names last: demangling allocates, which a damaged heap may not survive.
    put(fd, "\nbacktrace with names:\n");
    for (int i = 0; i < n; ++i) {
      Dl_info d{};
      put(fd, "  #");
      put_num(fd, (unsigned)i);
      put(fd, " ");
      if (dladdr(frames[i], &d) && d.dli_sname) {
        int status = 0;
        char* name = abi::__cxa_demangle(d.dli_sname, nullptr, nullptr, &status);
        put(fd, status == 0 && name ? name : d.dli_sname);
        std::free(name);
        put(fd, " + ");
        put_num(fd, (unsigned long long)((char*)frames[i] - (char*)d.dli_saddr), 16);
      } else {
        put_num(fd, (unsigned long long)(uintptr_t)frames[i], 16);
      }
      if (d.dli_fname) {
        put(fd, " in ");
        put(fd, d.dli_fname);
      }
      put(fd, "\n");
    }
    ::close(fd);
    put(2, "pathwarden: the game crashed (");
    put(2, signal_name(sig));
    put(2, "); a crash report is in ");
    put(2, g_path.c_str());
    put(2, "\n");
  } else {
    put(2, "pathwarden: the game crashed and the crash report could not be written\n");
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void on_terminate() {
  // Keep the message of the exception that got away; the abort below writes the report.
  const char* what = "unknown exception";
  std::string keep;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      keep = ex.what();
      what = keep.c_str();
    } catch (...) {
    }
  } else {
    what = "std::terminate called without an exception";
  }
  std::strncpy(g_what, what, sizeof g_what - 1);
  std::abort();
}

}  // namespace

void install(const std::string& dir, const std::string& version, const std::vector<std::string>& args) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  log::prune_oldest(dir, "crash-", "", 9);
  g_path = (fs::path(dir) / ("crash-" + log::stamp_now() + "-" + std::to_string(::getpid()) + ".txt")).string();
  g_header = "Pathwarden crash report\nversion: " + version + "\ncommand line: pathwarden";
  for (const std::string& a : args) g_header += " " + (a.size() > 200 ? a.substr(0, 200) + "..." : a);
  g_header += "\nlog: " + (log::path().empty() ? std::string("(none)") : log::path()) + "\n";
  g_what[0] = '\0';

  // Load the unwinder now: its first use may allocate, which must not happen inside the handler.
  void* warm[2];
  backtrace(warm, 2);

  // Its own stack, so that running out of stack can still be reported.
  static std::vector<char> alt(64 * 1024);
  stack_t ss{};
  ss.ss_sp = alt.data();
  ss.ss_size = alt.size();
  sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
  std::set_terminate(on_terminate);
}

const std::string& report_path() { return g_path; }

}  // namespace pw::crash
