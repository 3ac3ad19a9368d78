#pragma once
// The server's own threads take no process signals: SIGINT and SIGTERM are for the thread that owns the
// server (tavo_serve_main.cpp waits for them), and a client gone mid-answer gives an error, not SIGPIPE.
// The thread starts with every signal blocked, so none reaches it even before its first instruction.

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace ringroll {

template <class F>
std::thread startQuietThread(F&& body) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread thread(std::forward<F>(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace ringroll
