// The quit signals: a desktop that logs out, a terminal that closes (SIGHUP)
// and Ctrl+C (SIGINT) or a plain kill (SIGTERM). Once the main loop pumps,
// the handlers only note a signal, and the window system's pump turns it
// into one WM_CLOSE of the main window, so the program saves and ends
// through its usual path. Before the loop pumps, nothing would ever take the
// signal: the start ends at once instead, whatever it is reading, with the
// status the loop gives (0) or the one the start is already bound to, except
// while a quit-deferring section is open (a message box, a file being
// written), whose close ends it. A box or dialog open when a quit signal
// comes closes with its default answer and leaves the signal to the loop or
// the start.
#pragma once

namespace platform {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP (once; later calls do
// nothing). Called before the window system starts, so that it keeps them.
void install_quit_signals();

// The last quit signal received and not yet taken (0: none); takes it.
int take_quit_signal();
// The same without taking it: the start's end looks for it.
int pending_quit_signal();
// Whether a quit signal came in this run, taken or not: the program is
// ending, and a box or dialog closes (or is not shown) with its default
// answer, leaving the signal to whoever ends the program.
bool quit_requested();

// From the first call on, the main loop's pump takes quit signals: the
// handlers only note them. Before it, a quit signal ends the start.
void loop_takes_quit_signals();

// The status a quit signal's end of the start gives from now on (0 until
// set): a start already bound to end otherwise (refused at the command line,
// its box up) ends with its own status whatever closes its box.
void quit_ends_start_with(int status);

// While one is alive (on any thread), a quit signal during the start waits
// for it: the last one to go ends the start if a signal came meanwhile.
// Held by a message box and around a file's safe write, whose temporary
// file must not be left half written.
class QuitDeferral {
public:
    QuitDeferral();
    ~QuitDeferral();
    QuitDeferral(const QuitDeferral&) = delete;
    QuitDeferral& operator=(const QuitDeferral&) = delete;
};

namespace testing {
// Forgets the quit signals of the run, taken or not, and the start's status.
void forget_quit_signals();
} // namespace testing

} // namespace platform
