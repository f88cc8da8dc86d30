// The built VST3 bundle's editor view, hosted the way a host would host it: loaded through JUCE's
// VST3 hosting, embedded in a window on a private X server, opened and closed while audio runs.
//
// The message loop runs on the main thread for the whole run; the tests run on a thread of their
// own and hand every GUI step to the message thread.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostHarness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

//==============================================================================
// An X server of the test's own, on whatever display number is free. Without a window manager
// the window-manager atoms do not exist yet, and JUCE's window set-up needs them.
class PrivateXServer
{
public:
    // Display numbers from 90 on: low ones belong to desktops, and a JUCE process without DISPLAY
    // tries ":0".
    bool start()
    {
        for (int number = 90; number < 190; ++number)
        {
            if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                continue;

            if (startOn (number))
            {
                name = ":" + std::to_string (number);
                setenv ("DISPLAY", name.c_str(), 1);
                return createWindowManagerAtoms();
            }
        }

        return false;
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    ~PrivateXServer() { stop(); }

    const std::string& displayName() const { return name; }

private:
    // Starts the server and waits until it accepts clients; false when the display was taken.
    bool startOn (int number)
    {
        int readyPipe[2];
        if (pipe (readyPipe) != 0)
            return false;

        const auto display = ":" + std::to_string (number);
        const auto readyFd = std::to_string (readyPipe[1]);
        pid = fork();

        if (pid == 0)
        {
            // The server goes with the test process, also when that one crashes.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (readyPipe[0]);
            execl (COBALTINE_XVFB, COBALTINE_XVFB, display.c_str(), "-displayfd", readyFd.c_str(),
                   "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset", static_cast<char*> (nullptr));
            _exit (127);
        }

        close (readyPipe[1]);

        if (pid < 0)
        {
            close (readyPipe[0]);
            return false;
        }

        const auto reported = readDisplayNumber (readyPipe[0]);
        close (readyPipe[0]);

        if (reported == number)
            return true;

        stop();
        return false;
    }

    static std::optional<int> readDisplayNumber (int fd)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 20s;

        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd p { fd, POLLIN, 0 };
            if (poll (&p, 1, 100) <= 0)
                continue;

            char c = 0;
            if (read (fd, &c, 1) != 1)
                break;
            if (c == '\n')
                return text.empty() ? std::nullopt : std::optional<int> (std::stoi (text));
            text += c;
        }

        return std::nullopt;
    }

    bool createWindowManagerAtoms() const
    {
        auto* display = XOpenDisplay (name.c_str());
        if (display == nullptr)
            return false;

        const char* names[] { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_MOVERESIZE", "_NET_FRAME_EXTENTS",
                              "_MOTIF_WM_HINTS" };
        for (auto* atom : names)
            XInternAtom (display, atom, False);

        XSync (display, False);
        XCloseDisplay (display);
        return true;
    }

    pid_t pid = -1;
    std::string name;
};

PrivateXServer xServer;

//==============================================================================
// Runs a function on the message thread and waits for it.
template <typename Function>
auto onMessageThread (Function&& function)
{
    using Result = decltype (function());
    juce::WaitableEvent done;

    if constexpr (std::is_void_v<Result>)
    {
        juce::MessageManager::callAsync ([&] { function(); done.signal(); });
        done.wait();
    }
    else
    {
        std::optional<Result> result;
        juce::MessageManager::callAsync ([&] { result.emplace (function()); done.signal(); });
        done.wait();
        return std::move (*result);
    }
}

//==============================================================================
// Blocks of a tone through the plug-in on a thread of their own, as a host's audio thread runs them.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToRun) : plugin (pluginToRun)
    {
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    int blocks() const { return processed.load(); }
    bool allFinite() const { return finite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running)
        {
            for (int n = 0; n < buffer.getNumSamples(); ++n)
            {
                const auto x = static_cast<float> (0.5 * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
                buffer.setSample (0, n, x);
                buffer.setSample (1, n, x);
            }

            plugin.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int n = 0; n < buffer.getNumSamples(); ++n)
                    if (! std::isfinite (buffer.getSample (channel, n)))
                        finite = false;

            ++processed;
            std::this_thread::sleep_for (2ms);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> processed { 0 };
    std::atomic<bool> finite { true };
    std::thread worker;
};

//==============================================================================
// The X window that the plug-in's view put into the host's window: the first descendant of the
// given size.
Window findDescendantOfSize (Display* display, Window parent, int width, int height)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0
            && attributes.width == width && attributes.height == height && attributes.map_state == IsViewable)
            found = children[i];
        else
            found = findDescendantOfSize (display, children[i], width, height);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

// Reads one pixel of the screen, as the X server shows it.
juce::Colour screenPixel (Display* display, Window window, int x, int y)
{
    auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    return juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff), static_cast<juce::uint8> ((pixel >> 8) & 0xff),
                         static_cast<juce::uint8> (pixel & 0xff));
}

// The window's contents as the X server shows them.
juce::Image grabWindow (Display* display, Window window, int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    auto* image = XGetImage (display, window, 0, 0, static_cast<unsigned int> (width), static_cast<unsigned int> (height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            picture.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff),
                                                    static_cast<juce::uint8> ((pixel >> 8) & 0xff),
                                                    static_cast<juce::uint8> (pixel & 0xff)));
        }

    XDestroyImage (image);
    return picture;
}

// The host's side of an open view: a desktop window holding the editor that hosting made.
struct OpenView
{
    std::unique_ptr<juce::Component> window;
    juce::AudioProcessorEditor* editor = nullptr;
};

OpenView openView (juce::AudioPluginInstance& plugin)
{
    OpenView view;
    view.editor = plugin.createEditorIfNeeded();

    if (view.editor != nullptr)
    {
        view.window = std::make_unique<juce::Component>();
        view.window->setOpaque (true);
        view.window->setSize (view.editor->getWidth(), view.editor->getHeight());
        view.window->addAndMakeVisible (view.editor);
        view.window->addToDesktop (0);
        view.window->setVisible (true);
    }

    return view;
}

// The host owns the editor it asked for; the instance forgets it as it goes.
void closeView (OpenView& view)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (view.editor);
    view.window.reset();
    editor.reset();
    view.editor = nullptr;
}

//==============================================================================
class EditorView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = onMessageThread ([] { return host_test::createInstance(); });
        ASSERT_NE (plugin, nullptr);

        const auto prepared = onMessageThread ([this]
        {
            return host_test::prepare (*plugin, juce::AudioChannelSet::stereo(), juce::AudioProcessor::singlePrecision, 48000.0, 512);
        });
        ASSERT_TRUE (prepared);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            onMessageThread ([this]
            {
                plugin->releaseResources();
                plugin.reset();
            });
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (EditorView, OpensAt920By430AndShowsThePanel)
{
    ASSERT_TRUE (plugin->hasEditor());
    auto view = onMessageThread ([this] { return openView (*plugin); });
    ASSERT_NE (view.editor, nullptr);

    EXPECT_EQ (view.editor->getWidth(), 920);
    EXPECT_EQ (view.editor->getHeight(), 430);
    EXPECT_FALSE (view.editor->isResizable());

    auto* display = XOpenDisplay (xServer.displayName().c_str());
    ASSERT_NE (display, nullptr);
    const auto hostWindow = onMessageThread ([&view]
    {
        return static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (view.window->getWindowHandle()));
    });

    // The plug-in creates its own window inside the host's and paints the panel's surround.
    const auto surround = juce::Colour (0xFF969892);
    Window pluginWindow = 0;
    juce::Colour corner;

    for (int attempt = 0; attempt < 200; ++attempt)
    {
        std::this_thread::sleep_for (50ms);
        pluginWindow = findDescendantOfSize (display, hostWindow, 920, 430);
        corner = pluginWindow != 0 ? screenPixel (display, pluginWindow, 4, 4) : juce::Colour();

        if (corner == surround)
            break;
    }

    EXPECT_NE (pluginWindow, 0u) << "the view's own 920 x 430 window";
    EXPECT_EQ (corner, surround) << corner.toDisplayString (false);

    if (pluginWindow != 0)
    {
        // A picture of the hosted view, for a look by eye.
        const auto picture = grabWindow (display, pluginWindow, 920, 430);
        juce::File file (COBALTINE_HOST_PICTURE);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    XCloseDisplay (display);

    onMessageThread ([&view] { closeView (view); });
    EXPECT_EQ (onMessageThread ([this] { return plugin->getActiveEditor(); }), nullptr);
}

TEST_F (EditorView, SurvivesTwentyOpenCloseCyclesWhileAudioRuns)
{
    AudioThread audio (*plugin);

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        auto view = onMessageThread ([this] { return openView (*plugin); });
        ASSERT_NE (view.editor, nullptr) << "cycle " << cycle;
        EXPECT_EQ (view.editor->getBounds(), juce::Rectangle<int> (0, 0, 920, 430)) << "cycle " << cycle;

        std::this_thread::sleep_for (60ms);  // the view attaches, paints and its meter ticks
        onMessageThread ([&view] { closeView (view); });
        std::this_thread::sleep_for (10ms);
    }

    const auto blocksWhileOpen = audio.blocks();
    std::this_thread::sleep_for (50ms);
    audio.stop();

    EXPECT_GT (blocksWhileOpen, 20);
    EXPECT_GT (audio.blocks(), blocksWhileOpen) << "audio kept running after the last close";
    EXPECT_TRUE (audio.allFinite());
    EXPECT_EQ (onMessageThread ([this] { return plugin->getActiveEditor(); }), nullptr);
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests needs no display.
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    if (! xServer.start())
    {
        std::cerr << "could not start a private X server (" COBALTINE_XVFB ")" << std::endl;
        return 1;
    }

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        // JUCE's VST3 hosting shares one run loop among its plug-in objects and drops it with the
        // last of them, even when a plug-in's file-descriptor event for it is already queued in
        // the same dispatch round. Like a host with a session open, keep one instance for the
        // whole run, and let it go only once nothing is dispatched any more.
        auto sessionInstance = host_test::createInstance();

        std::thread tests ([&result]
        {
            result = RUN_ALL_TESTS();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

        juce::MessageManager::getInstance()->runDispatchLoop();
        tests.join();
        sessionInstance.reset();
    }

    xServer.stop();
    return result;
}
