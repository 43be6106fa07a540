// Work for the GLib main loop (of the default context, the one gtk_main runs), handed over from
// any thread as a C++ callable. The callable, and whatever it holds, is called and destroyed on
// the loop's thread.
#pragma once

#include <glib-unix.h>
#include <glib.h>

#include <utility>

#include "desktop/shell/glib_ref.h"

namespace mirvale::shell {
namespace main_loop_detail {

template <class F>
gboolean callOnce(gpointer data) {
  (*static_cast<F*>(data))();
  return G_SOURCE_REMOVE;
}

template <class F>
gboolean callEachTime(gpointer data) {
  (*static_cast<F*>(data))();
  return G_SOURCE_CONTINUE;
}

}  // namespace main_loop_detail

// Runs `work` once on the main thread when the loop next turns. Any thread.
// Not g_main_context_invoke: that runs the work at once on the calling thread whenever no loop
// owns the context (before gtk_main starts, after it ends), which would close a window before
// its loop exists or touch WebKit objects from a call's thread.
template <class F>
void PostToMainLoop(F work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, main_loop_detail::callOnce<F>, new F(std::move(work)),
                  DeleteAs<F>);
}

// Runs `onSignal` on the main thread at each `sig` until the returned source is removed
// (g_source_remove, which also restores the signal's default action). GLib's own handler does
// the catching, so nothing of ours runs inside the signal handler.
template <class F>
guint AddSignalSource(int sig, F onSignal) {
  return g_unix_signal_add_full(G_PRIORITY_HIGH, sig, main_loop_detail::callEachTime<F>,
                                new F(std::move(onSignal)), DeleteAs<F>);
}

}  // namespace mirvale::shell
