/*
 * Runs sway, KWin or mutter without a screen, with Xwayland inside, and plays the hand that moves
 * its pointer and presses its keys. The constructor starts the compositor in a temporary
 * directory, and a session script run by the compositor reports back through a file there, which
 * waitforsession() polls for. Input then goes through a WaylandHand on sway and KWin, and through
 * D-Bus calls on mutter. The compositor's log, which carries its protocol traffic, is read back to
 * learn what Xwayland was sent. stop() takes everything down, and the directory goes last.
 */
#include "desktops.h"

#include "child.h"
#include "picture.h"

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdarg>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// sway refuses to run as root; as root it runs, and lets the rest in, as this user.
const uid_t nobody = 65534;

// In a child: its own log in the runtime directory, and an environment of the desktop's own.
void desktopchild(const std::string& runtime)
{
    // Appending lets two children share the log, as the bus daemon and mutter do.
    const int log = open((runtime + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        // Takes the place of the /dev/null that quietchild() put on both descriptors.
        dup2(log, 1);
        dup2(log, 2);
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", runtime.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
    setenv("WAYLAND_DEBUG", "server", 1);  // the compositor's protocol traffic, for pointertraffic()
    // With these left in, the compositor and its clients could reach for the display the tests
    // themselves run on.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XAUTHORITY");
}

}  // namespace

Headless::Headless(Kind k) : kind(k)
{
    // An array and not a pointer to a literal, since mkdtemp() writes the chosen name over the
    // X's.
    char dir[] = "/tmp/scene-desktop-XXXXXX";
    if (!mkdtemp(dir)) {
        whynot = std::string("no runtime directory: ") + std::strerror(errno);
        return;
    }
    runtime = dir;
    std::filesystem::create_directories(runtime + "/config");
    // Started by the compositor once Xwayland is set up: tells where X clients connect, then waits.
    const std::string session = runtime + "/session";
    // Writes five lines in the order waitforsession() reads them. The rename makes session.env
    // appear whole, so a reader cannot meet half of it. The exec keeps the shell's process id, so
    // the `$$` reported is that of the sleep, which stop() ends.
    std::ofstream(session) << "#!/bin/sh\n"
                              "printf '%s\\n' \"$$\" \"$DISPLAY\" \"$XAUTHORITY\" \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\""
                              " > \"$XDG_RUNTIME_DIR/session.new\"\n"
                              "mv \"$XDG_RUNTIME_DIR/session.new\" \"$XDG_RUNTIME_DIR/session.env\"\n"
                              "exec sleep 1000000\n";
    std::filesystem::permissions(session, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    // Xwayland and the desktop's helpers outlive it by a moment; as their reaper this process can
    // wait for them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Taken before the compositor is forked, so that reapothers() in stop() leaves alone the
    // children the test already had.
    before = children();
    const bool started = kind == Kind::sway ? startsway() : kind == Kind::kwin ? startkwin() : startmutter();
    if (!started && whynot.empty())
        whynot = "the compositor did not start";
    // An empty display marks a desktop that failed to start; where just the hand is missing, the
    // display stays and `whynot` tells of it.
    if (!started || !waitforsession())
        display.clear();
    else if (!handready)
        whynot = "the hand did not connect";
}

// Waits for the session script's report, lets root into Xwayland where sway runs as another user,
// then connects the hand. It returns true even when the hand failed, which `handready` tells;
// false comes with `whynot` set.
bool Headless::waitforsession()
{
    std::string wayland, swaysock;
    const bool told = waitfor(
        [&] {
            // Opened afresh at each try, since the file does not exist until the script has
            // renamed it. An empty line, such as an unset XAUTHORITY leaves, still counts as read.
            std::ifstream f(runtime + "/session.env");
            std::string pidline;
            if (!std::getline(f, pidline) || !std::getline(f, display) || !std::getline(f, authority) ||
                !std::getline(f, wayland))
                return false;
            // Not checked, as the line is empty where the compositor sets no SWAYSOCK.
            std::getline(f, swaysock);
            session = std::stoi(pidline);
            return true;
        },
        60);
    if (!told || display.empty()) {
        whynot = told ? "its session started with no X display" : "its session did not start within 60 s";
        std::filesystem::create_directories("pictures");
        // Copied out of the runtime directory because stop() removes that; the error code keeps a
        // failed copy from throwing.
        const std::string kept = "pictures/" + testfilename() + "-wayland.log";
        std::error_code failed;
        std::filesystem::copy_file(runtime + "/log", kept, std::filesystem::copy_options::overwrite_existing, failed);
        whynot += "; its log kept as " + kept;
        return false;
    }
    if (kind == Kind::sway && geteuid() == 0) {
        // Xwayland lets in only its own user: let root in too.
        const pid_t grant = fork();
        // Done in a child because giving up root cannot be taken back, and the test process goes
        // on as root.
        if (grant == 0) {
            // The group goes first: once the user is no longer root, setgid() would be refused.
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(1);
            Display* d = XOpenDisplay(display.c_str());
            if (!d)
                _exit(1);
            static char type[] = "localuser", user[] = "root";
            // The lengths leave out the terminating null: 9 for "localuser" and 4 for "root".
            XServerInterpretedAddress address{int(sizeof type - 1), int(sizeof user - 1), type, user};
            XHostAddress host{FamilyServerInterpreted, int(sizeof address), reinterpret_cast<char*>(&address)};
            XAddHost(d, &host);
            // Xlib buffers the request; closing the display sends it, where _exit() alone would
            // drop it.
            XCloseDisplay(d);
            _exit(0);
        }
        int status = 0;
        waitpid(grant, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            whynot = "Xwayland did not let root in";
            return false;
        }
    }
    if (kind == Kind::mutter) {
        handready = mutterhand();
    } else {
        // The socket lies in the compositor's XDG_RUNTIME_DIR, under the name the script found in
        // WAYLAND_DISPLAY.
        hand = std::make_unique<WaylandHand>(runtime + "/" + wayland);
        handready = hand->ready();
    }
    if (kind == Kind::sway)
        swayipc = swaysock;
    return true;
}

// Writes the configuration, hands the directory to the unprivileged user where the test is root,
// and starts sway on wlroots' headless backend. True means that the fork succeeded; a sway that
// cannot run shows later, when waitforsession() gives up.
bool Headless::startsway()
{
    const std::string config = runtime + "/sway.config";
    // No pointer lock is granted on a seat with no real input device unless the seat falls back to
    // the default configuration.
    std::ofstream(config) << "xwayland enable\n"
                             "seat seat0 fallback true\n"
                             "default_border none\n"
                             "default_floating_border none\n"
                             "output HEADLESS-1 resolution "
                          << width << "x" << height
                          << " position 0,0\n"
                             "exec "
                          << runtime << "/session\n";
    const bool root = geteuid() == 0;
    if (root) {
        // mkdtemp() opens the directory to its owner alone, so without this change sway could not
        // reach its configuration or the script once it has left root. The configuration has to be
        // written before it, to be among the entries.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime))
            if (chown(entry.path().c_str(), nobody, nobody) != 0) {
                whynot = "chown " + entry.path().string() + ": " + std::strerror(errno);
                return false;
            }
        if (chown(runtime.c_str(), nobody, nobody) != 0) {
            whynot = "chown " + runtime + ": " + std::strerror(errno);
            return false;
        }
    }
    pid = quietchild();
    if (pid == 0) {
        desktopchild(runtime);
        // Comes after desktopchild(), whose open log descriptor outlives the change of user.
        // Supplementary groups and the group are set while still root, the user last.
        if (root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(126);
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        execute({"sway", "--config", config});
    }
    return pid > 0;
}

bool Headless::startkwin()
{
    // KWin's Qt platform plugin loads only into a binary named kwin_wayland; the copy also drops the
    // installed one's file capability, which a container may refuse to run.
    const std::string bin = runtime + "/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file("/usr/bin/kwin_wayland", bin + "/kwin_wayland");
    // KWin grants its fake input only to a program a desktop entry names and allows it.
    std::filesystem::create_directories(runtime + "/share/applications");
    // /proc/self/exe names the test program itself, since the WaylandHand connects from this
    // process.
    std::ofstream(runtime + "/share/applications/scene-tests-hand.desktop")
        << "[Desktop Entry]\nType=Application\nName=scene tests' hand\nNoDisplay=true\nExec="
        << std::filesystem::read_symlink("/proc/self/exe").string()
        << "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
    pid = quietchild();
    if (pid == 0) {
        desktopchild(runtime);
        // The directory with the entry above goes first, with the usual ones kept behind it for
        // KWin's own data.
        setenv("XDG_DATA_DIRS", (runtime + "/share:/usr/local/share:/usr/share").c_str(), 1);
        setenv("KWIN_COMPOSE", "Q", 1);  // software compositing: no GPU here
        execute({bin + "/kwin_wayland", "--virtual", "--xwayland", "--socket", "wayland-scene", "--width",
             std::to_string(width), "--height", std::to_string(height), "--no-lockscreen",
             "--no-global-shortcuts", "--exit-with-session", runtime + "/session"});
    }
    return pid > 0;
}

// Starts a private bus, reads its address from a pipe, starts mutter on that bus and connects this
// process to it as well. mutterhand() later uses that connection.
bool Headless::startmutter()
{
    // mutter's remote-desktop interface, the hand, lives on a session bus: one of its own.
    int address[2];
    if (::pipe(address) != 0)
        return false;
    bus = quietchild();
    if (bus == 0) {
        desktopchild(runtime);
        close(address[0]);
        // The pipe's write end carries no close-on-exec flag, so the daemon inherits it under the
        // same number.
        execute({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=" + std::to_string(address[1])});
    }
    // With this copy left open, readline() would wait forever on a daemon that died before
    // writing, as the pipe would never reach its end.
    close(address[1]);
    const std::string busaddress = readline(address[0]);
    if (busaddress.empty())
        return false;
    pid = quietchild();
    if (pid == 0) {
        desktopchild(runtime);
        setenv("DBUS_SESSION_BUS_ADDRESS", busaddress.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        execute({"mutter", "--headless", "--wayland", "--virtual-monitor",
             std::to_string(width) + "x" + std::to_string(height), "--wayland-display=wayland-scene", "--",
             runtime + "/session"});
    }
    GError* error = nullptr;
    // The bus is not this process's default one, so it is reached by address; the second flag
    // makes GLib register with the bus, which is needed before other calls.
    dbus = g_dbus_connection_new_for_address_sync(
        busaddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    return pid > 0 && dbus;
}

// A remote-desktop session of mutter's, started: it takes relative moves, buttons and key codes.
bool Headless::mutterhand()
{
    // mutter may run the session command before it offers the interface on the bus.
    const bool offered = waitfor(
        [&] {
            // A failed call gives null and leaves `has` FALSE, so it counts as not yet offered and
            // is tried again.
            GVariant* owned = g_dbus_connection_call_sync(
                dbus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", "org.gnome.Mutter.RemoteDesktop"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
                60000, nullptr, nullptr);
            gboolean has = FALSE;
            if (owned) {
                g_variant_get(owned, "(b)", &has);
                g_variant_unref(owned);
            }
            return has == TRUE;
        },
        60);
    if (!offered)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(dbus, "org.gnome.Mutter.RemoteDesktop",
                                                  "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                                                  "CreateSession", nullptr, G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
    if (!reply)
        return false;
    const gchar* path = nullptr;
    // "&o" lends a pointer into the reply, so the path is copied into `remote` before the reply is
    // released.
    g_variant_get(reply, "(&o)", &path);
    remote = path;
    g_variant_unref(reply);
    reply = g_dbus_connection_call_sync(dbus, "org.gnome.Mutter.RemoteDesktop", remote.c_str(),
                                        "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

// Sends one call to the remote-desktop session without waiting for its answer, so a failure goes
// unseen here; sync() is how a caller learns that the calls were handled. The arguments must fit
// `signature`, a tuple such as "(dd)" for two doubles, because nothing converts a variadic
// argument: an int passed for a "d" would be misread.
void Headless::mutter(const char* method, const char* signature, ...)
{
    va_list args;
    va_start(args, signature);
    GVariant* parameters = g_variant_new_va(signature, nullptr, &args);
    va_end(args);
    g_dbus_connection_call(dbus, "org.gnome.Mutter.RemoteDesktop", remote.c_str(),
                           "org.gnome.Mutter.RemoteDesktop.Session", method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // GLib writes from a thread of its own; the flush returns once the call has left this process.
    g_dbus_connection_flush_sync(dbus, nullptr, nullptr);
}

void Headless::move(double right, double down)
{
    // With neither a hand nor a bus connection the move is dropped silently; key() and button() do
    // likewise.
    if (hand)
        hand->move(right, down);
    else if (dbus)
        mutter("NotifyPointerMotionRelative", "(dd)", right, down);
}

// Works through a WaylandHand alone, so it gives false on mutter.
bool Headless::place(const std::vector<std::pair<double, double>>& places)
{
    return hand && hand->place(places);
}

void Headless::key(unsigned code, bool pressed)
{
    if (hand)
        hand->key(code, pressed);
    else if (dbus)
        mutter("NotifyKeyboardKeycode", "(ub)", code, gboolean(pressed));
}

void Headless::button(bool pressed)
{
    const int left = 0x110;  // BTN_LEFT
    if (hand)
        hand->button(pressed);
    else if (dbus)
        mutter("NotifyPointerButton", "(ib)", left, gboolean(pressed));
}

void Headless::click()
{
    // Neither event is waited for; sync() afterwards does that.
    button(true);
    button(false);
}

// Returns once the compositor has taken in the input sent so far; false where there is no hand or
// no reply came.
bool Headless::sync()
{
    if (hand)
        return hand->sync();
    if (!dbus)
        return false;
    // Calls on one connection are handled in order: a reply to a call made after them all.
    GVariant* reply = g_dbus_connection_call_sync(dbus, "org.gnome.Mutter.RemoteDesktop", remote.c_str(),
                                                  "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    return reply != nullptr;
}

// Asks sway through swaymsg to move the window, and gives false on the other two compositors, for
// which there is no such way here.
bool Headless::movewindow(const char* title, int x, int y)
{
    if (kind != Kind::sway || swayipc.empty())
        return false;
    // The title "Test" becomes [title="^Test$"], anchored so that a longer title does not match.
    // It is read as a pattern, so special characters in it act as such. No shell sees the quotes,
    // which reach sway as they are.
    const std::string criteria = std::string("[title=\"^") + title + "$\"]";
    const pid_t child = quietchild();
    if (child == 0)
        execute({"swaymsg", "--socket", swayipc, criteria, "move", "position", std::to_string(x), std::to_string(y)});
    int status = 0;
    waitpid(child, &status, 0);
    // A swaymsg that could not be run counts as a failure too, as execute() exits with 127.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ends the desktop from the hand inwards, and returns true when no process had to be killed. After
// a first call `pid` is -1, so a second one, as from the destructor, returns at once.
bool Headless::stop()
{
    hand.reset();
    if (dbus) {
        g_object_unref(dbus);
        dbus = nullptr;
    }
    if (pid <= 0)
        return true;
    // The script is the compositor's child, so it is only signalled here; KWin, run with
    // --exit-with-session, takes its end as a reason to end too.
    if (session > 0)
        ::kill(session, SIGTERM);
    endchild(pid);
    endchild(bus);
    // Catches what the compositor left behind, such as Xwayland, which passes to this process as
    // the subreaper.
    const bool ended = reapothers(before, 10);
    // Only after the processes have gone, since one still running could write into the directory
    // while it is removed.
    if (!runtime.empty())
        std::filesystem::remove_all(runtime);
    return ended;
}

// On KWin, repeats a motion of no length, which leaves the pointer where it is, until the log
// shows that the pointer has entered a surface of Xwayland. The others need no such wait and give
// true at once.
bool Headless::givepointer()
{
    if (kind != Kind::kwin)
        return true;
    return waitfor(
        [&] {
            hand->move(0, 0);
            return hand->sync() && pointerinxwayland();
        },
        30);
}

// Waits until the log shows a surface committed with a buffer of this size. For 800 by 600:
// create_buffer with id 31 stores 800 and 600 under "31", an attach on surface 20 stores "31"
// under "20", and the commit on surface 20 looks up both and matches.
bool Headless::committed(int width, int height)
{
    // Buffers of shared memory, as Xwayland makes them here, by id; ids are used again.
    const std::regex made(R"(\.create_buffer\(new id wl_buffer@(\d+), -?\d+, (\d+), (\d+),)");
    const std::regex attached(R"(wl_surface@(\d+)\.attach\(wl_buffer@(\d+),)");
    const std::regex commit(R"(wl_surface@(\d+)\.commit\(\))");
    return waitfor(
        [&] {
            // Both maps start empty at each try because the log is read from its beginning again.
            // A buffer id used anew overwrites its old size, so a commit is judged by the size the
            // id had at that point.
            std::map<std::string, std::pair<int, int>> sizes;
            std::map<std::string, std::string> pending;  // by surface: the buffer attached last
            std::ifstream log(runtime + "/log");
            std::smatch m;
            // A last line without its newline sets eof and is left for the next try.
            for (std::string line; std::getline(log, line) && !log.eof();) {
                if (std::regex_search(line, m, made))
                    sizes[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
                else if (std::regex_search(line, m, attached))
                    pending[m[1]] = m[2];
                else if (std::regex_search(line, m, commit) && pending.count(m[1]) &&
                         sizes[pending[m[1]]] == std::pair{width, height})
                    return true;
            }
            return false;
        },
        30);
}

// The pointer's enter and leave events go to Xwayland alone: the hand has no pointer of its own.
bool Headless::pointerinxwayland()
{
    std::ifstream log(runtime + "/log");
    // Goes on from the end of the last whole line read, while `inxwayland` carries the state over
    // from earlier calls.
    log.seekg(logread);
    std::string line;
    while (std::getline(log, line) && !log.eof()) {  // a last line without its end is still being written
        // Moved on after whole lines only, so a line cut short is read again from its start next
        // time.
        logread = log.tellg();
        // The arrow marks an event the compositor sends; requests from clients come without it.
        if (line.find("-> wl_pointer@") == std::string::npos)
            continue;
        if (line.find(".enter(") != std::string::npos)
            inxwayland = true;
        else if (line.find(".leave(") != std::string::npos)
            inxwayland = false;
    }
    return inxwayland;
}

// Sums up the log for a failure's message: the number of relative motions sent to Xwayland and the
// last 12 lines that mention a pointer. The whole log is copied first, as it would go with the
// runtime directory.
std::string Headless::pointertraffic() const
{
    std::filesystem::create_directories("pictures");
    const std::string kept = "pictures/" + testfilename() + "-wayland.log";
    std::error_code failed;
    // The error code keeps a failed copy from throwing, so the summary is still told.
    std::filesystem::copy_file(runtime + "/log", kept, std::filesystem::copy_options::overwrite_existing, failed);
    std::ifstream log(runtime + "/log");
    std::deque<std::string> last;
    int relative = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find("pointer") == std::string::npos)
            continue;
        // Adds 1 for a match and 0 otherwise, over the whole log and not just the lines kept.
        relative += line.find("-> zwp_relative_pointer_v1@") != std::string::npos;
        last.push_back(line);
        if (last.size() > 12)
            last.pop_front();
    }
    const char* name = kind == Kind::sway ? "sway" : kind == Kind::kwin ? "KWin" : "mutter";
    std::string told = std::string(name) + " sent Xwayland " + std::to_string(relative) +
                       " relative motions in all; its last pointer traffic:";
    for (const std::string& line : last)
        told += "\n  " + line;
    return told + "\n(all of it kept as " + kept + ")";
}

Headless::~Headless() { stop(); }
