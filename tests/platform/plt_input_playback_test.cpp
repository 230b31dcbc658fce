// Input played back from text onto the fake backend: the lines it reads,
// the lines it refuses with their line and reason, and the events it hands
// over frame by frame.
#include "platform/plt_input_playback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/plt_input_fake.h"

namespace {

// Reads a text and checks that the returned flag agrees with the message: success leaves it empty,
// and a refusal fills it. The caller gets the error to check line and wording.
pltPLAYBACK_ERROR Read(pltINPUT_PLAYBACK& playback, const std::string& text)
{
    pltPLAYBACK_ERROR error;
    error.line = -1;
    const bool read = playback.Read(text.data(), text.size(), error);
    EXPECT_EQ(read, error.message.empty()) << text;
    return error;
}

// Reads one line at a time and compares every field of the single event it gives.
TEST(InputPlayback, EachEventLineReadsAsItsEvent)
{
    // The meaning of the numbers depends on the kind. Index is the key code, button or axis; value
    // is 1 or 0 for down or up, attach or detach, in or out, and otherwise the amount. A mouse
    // move uses value for the horizontal part and y for the vertical one.
    struct CASE {
        const char* line;
        pltPLAYBACK_KIND kind;
        int32_t index;
        int32_t value;
        int32_t y;
    };
    // Words are matched without regard to case. A key is given by name or by a code with the
    // prefix 0x, so a plain "1" is the key of that name, code 0x02, and not code 1. Several names
    // can lead to one code, as Return and Enter do. For the axes, 0.5 becomes 16384 after
    // rounding, while 1 and -1 reach the ends of the range, 32767 and -32768.
    const CASE cases[] = {
        {"1 key W down", pltPLAYBACK_KEY, 0x11, 1, 0},
        {"1 key w up", pltPLAYBACK_KEY, 0x11, 0, 0},
        {"1 KEY 1 DOWN", pltPLAYBACK_KEY, 0x02, 1, 0},
        {"1 key 0x11 down", pltPLAYBACK_KEY, 0x11, 1, 0},
        {"1 key 0XB7 down", pltPLAYBACK_KEY, 0xB7, 1, 0},
        {"1 key 0xff down", pltPLAYBACK_KEY, 0xFF, 1, 0},
        {"1 key PrintScreen down", pltPLAYBACK_KEY, 0xB7, 1, 0},
        {"1 key Space down", pltPLAYBACK_KEY, 0x39, 1, 0},
        {"1 key Return down", pltPLAYBACK_KEY, 0x1C, 1, 0},
        {"1 key Enter down", pltPLAYBACK_KEY, 0x1C, 1, 0},
        {"1 key Escape down", pltPLAYBACK_KEY, 0x01, 1, 0},
        {"1 key Tab down", pltPLAYBACK_KEY, 0x0F, 1, 0},
        {"1 key LShift down", pltPLAYBACK_KEY, 0x2A, 1, 0},
        {"1 key Left_Shift down", pltPLAYBACK_KEY, 0x2A, 1, 0},
        {"1 key RShift down", pltPLAYBACK_KEY, 0x36, 1, 0},
        {"1 key LCtrl down", pltPLAYBACK_KEY, 0x1D, 1, 0},
        {"1 key RCtrl down", pltPLAYBACK_KEY, 0x9D, 1, 0},
        {"1 key LAlt down", pltPLAYBACK_KEY, 0x38, 1, 0},
        {"1 key RAlt down", pltPLAYBACK_KEY, 0xB8, 1, 0},
        {"1 key Up down", pltPLAYBACK_KEY, 0xC8, 1, 0},
        {"1 key Down down", pltPLAYBACK_KEY, 0xD0, 1, 0},
        {"1 key Left down", pltPLAYBACK_KEY, 0xCB, 1, 0},
        {"1 key Right down", pltPLAYBACK_KEY, 0xCD, 1, 0},
        {"1 key F1 down", pltPLAYBACK_KEY, 0x3B, 1, 0},
        {"1 key F12 down", pltPLAYBACK_KEY, 0x58, 1, 0},
        {"1 key keypad_8 down", pltPLAYBACK_KEY, 0x48, 1, 0},
        {"1 mouse move -3 4", pltPLAYBACK_MOUSE_MOVE, 0, -3, 4},
        {"1 mouse move 1000000 -1000000", pltPLAYBACK_MOUSE_MOVE, 0, 1000000, -1000000},
        {"1 mouse button 0 down", pltPLAYBACK_MOUSE_BUTTON, 0, 1, 0},
        {"1 mouse button 7 up", pltPLAYBACK_MOUSE_BUTTON, 7, 0, 0},
        {"1 mouse wheel -2", pltPLAYBACK_MOUSE_WHEEL, 0, -2, 0},
        {"1 pad attach", pltPLAYBACK_PAD_ATTACH, 0, 1, 0},
        {"1 pad detach", pltPLAYBACK_PAD_ATTACH, 0, 0, 0},
        {"1 pad button a down", pltPLAYBACK_PAD_BUTTON, pltPAD_A, 1, 0},
        {"1 pad button Start down", pltPLAYBACK_PAD_BUTTON, pltPAD_START, 1, 0},
        {"1 pad button left_shoulder up", pltPLAYBACK_PAD_BUTTON, pltPAD_LEFT_SHOULDER, 0, 0},
        {"1 pad button right_stick down", pltPLAYBACK_PAD_BUTTON, pltPAD_RIGHT_STICK, 1, 0},
        {"1 pad button dpad_right down", pltPLAYBACK_PAD_BUTTON, pltPAD_DPAD_RIGHT, 1, 0},
        // Sticks to -32768..32767 and triggers to 0..32767, rounded.
        {"1 pad axis left_x 1", pltPLAYBACK_PAD_AXIS, pltPLAYBACK_LEFT_X, 32767, 0},
        {"1 pad axis left_y -1", pltPLAYBACK_PAD_AXIS, pltPLAYBACK_LEFT_Y, -32768, 0},
        {"1 pad axis right_x 0.5", pltPLAYBACK_PAD_AXIS, pltPLAYBACK_RIGHT_X, 16384, 0},
        {"1 pad axis right_y -0.25", pltPLAYBACK_PAD_AXIS, pltPLAYBACK_RIGHT_Y, -8192, 0},
        {"1 pad axis left_trigger 1", pltPLAYBACK_PAD_AXIS, pltPLAYBACK_LEFT_TRIGGER, 32767, 0},
        {"1 pad axis right_trigger 0", pltPLAYBACK_PAD_AXIS, pltPLAYBACK_RIGHT_TRIGGER, 0, 0},
        {"1 focus out", pltPLAYBACK_FOCUS, 0, 0, 0},
        {"1 focus IN", pltPLAYBACK_FOCUS, 0, 1, 0},
        {"1000000000 key W down", pltPLAYBACK_KEY, 0x11, 1, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line);
        // A new object for each case, so no event of an earlier line can be mistaken for this
        // one's.
        pltINPUT_PLAYBACK playback;
        const pltPLAYBACK_ERROR error = Read(playback, c.line);
        ASSERT_EQ(error.message, "");
        // Has to stop the test on failure, because the next line takes the first event.
        ASSERT_EQ(playback.GetEvents().size(), 1u);
        const pltPLAYBACK_EVENT& event = playback.GetEvents()[0];
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.index, c.index);
        EXPECT_EQ(event.value, c.value);
        EXPECT_EQ(event.y, c.y);
    }
}

// A # starts a comment anywhere in a line, words may be parted by several spaces or tabs, and the
// last line needs no line end. Of the seven lines, the fourth, fifth and seventh give events; the
// sixth is commented out as a whole.
TEST(InputPlayback, CommentsBlankLinesAndLineEndsAreSkipped)
{
    pltINPUT_PLAYBACK playback;
    const std::string text = "# a playback\n"
                             "\n"
                             "   \t\n"
                             "2 key W down   # walk\r\n"
                             "\t2\tmouse   move 1\t2\r\n"
                             "#3 key W up\n"
                             "7 key W up";   // no line end
    EXPECT_EQ(Read(playback, text).message, "");
    const std::vector<pltPLAYBACK_EVENT>& events = playback.GetEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].frame, 2);
    // Two events may share a frame and keep the order of their lines.
    EXPECT_EQ(events[1].frame, 2);
    EXPECT_EQ(events[1].kind, pltPLAYBACK_MOUSE_MOVE);
    EXPECT_EQ(events[2].frame, 7);
    EXPECT_EQ(events[2].value, 0);

    // An empty text is valid. It replaces the three events held before with none.
    EXPECT_EQ(Read(playback, "").message, "");
    EXPECT_TRUE(playback.GetEvents().empty());
    EXPECT_EQ(Read(playback, "# nothing but a comment\n\n").message, "");
    EXPECT_TRUE(playback.GetEvents().empty());
}

TEST(InputPlayback, ABadLineIsRefusedWithItsLineAndReason)
{
    struct CASE {
        std::string text;
        int32_t line;
        const char* message;
    };
    // A key name is a single word: in "Left Shift down", Shift takes the place of down or up, and
    // the last word is one too many. The words nan and inf are refused like any value out of
    // range. The text with a NUL passes its length, 13 + 12 = 25 bytes, since the string would
    // otherwise end at the NUL. A comment counts towards the line's length, so # and 1024 more
    // bytes are too long.
    const CASE cases[] = {
        {"0 key W down", 1, "bad frame '0': a whole number from 1 to 1000000000"},
        {"1000000001 key W down", 1, "bad frame '1000000001': a whole number from 1 to 1000000000"},
        {"99999999999999999999 key W down", 1, "bad frame '99999999999999999999'"},
        {"-1 key W down", 1, "bad frame '-1'"},
        {"+1 key W down", 1, "bad frame '+1'"},
        {"1x key W down", 1, "bad frame '1x'"},
        {"key W down", 1, "bad frame 'key'"},
        {"# one\n\n1", 3, "a frame without an event"},
        {"1 jump", 1, "unknown event 'jump' (key, mouse, pad or focus)"},
        {"1 key W", 1, "missing words: FRAME key KEY down|up"},
        {"1 key W down now", 1, "extra word 'now' after: FRAME key KEY down|up"},
        {"1 key W down 1 key W up", 1, "extra word '1' after: FRAME key KEY down|up"},
        {"1 key Nope down", 1, "unknown key 'Nope'"},
        {"1 key Left Shift down", 1, "extra word 'down' after: FRAME key KEY down|up"},
        {"1 key 0x00 down", 1, "bad key code '0x00': 0x01 to 0xFF"},
        {"1 key 0x100 down", 1, "bad key code '0x100': 0x01 to 0xFF"},
        {"1 key 0x1g down", 1, "bad key code '0x1g': 0x01 to 0xFF"},
        {"1 key W sideways", 1, "'sideways' is not down or up"},
        {"1 mouse", 1, "missing words: FRAME mouse ..."},
        {"1 mouse fly 1 2", 1, "unknown mouse event 'fly' (move, button or wheel)"},
        {"1 mouse move 1", 1, "missing words: FRAME mouse move DX DY"},
        {"1 mouse move 1000001 0", 1, "bad motion '1000001': a whole number from -1000000 to 1000000"},
        {"1 mouse move 0 1.5", 1, "bad motion '1.5'"},
        {"1 mouse button 8 down", 1, "bad mouse button '8': 0 to 7"},
        {"1 mouse button -1 down", 1, "bad mouse button '-1'"},
        {"1 mouse button 0 pressed", 1, "'pressed' is not down or up"},
        {"1 mouse wheel 1001", 1, "bad wheel '1001': a whole number of notches from -1000 to 1000"},
        {"1 pad", 1, "missing words: FRAME pad ..."},
        {"1 pad jump", 1, "unknown pad event 'jump' (attach, detach, button or axis)"},
        {"1 pad attach now", 1, "extra word 'now' after: FRAME pad attach|detach"},
        {"1 pad button z down", 1, "unknown pad button 'z'"},
        {"1 pad button a", 1, "missing words: FRAME pad button NAME down|up"},
        {"1 pad axis left_z 0", 1, "unknown pad axis 'left_z'"},
        {"1 pad axis left_x 1.5", 1, "bad axis value '1.5': -1 to 1"},
        {"1 pad axis left_x -1.0001", 1, "bad axis value '-1.0001': -1 to 1"},
        {"1 pad axis left_x nan", 1, "bad axis value 'nan': -1 to 1"},
        {"1 pad axis left_x inf", 1, "bad axis value 'inf': -1 to 1"},
        {"1 pad axis left_x 0.5x", 1, "bad axis value '0.5x': -1 to 1"},
        {"1 pad axis left_trigger -0.1", 1, "bad axis value '-0.1': 0 to 1"},
        {"1 focus maybe", 1, "'maybe' is not in or out"},
        {"2 key W down\n2 key A down\n1 key W up", 3, "frame 1 after frame 2: frames must not go backwards"},
        {std::string("1 key W down\n1 key\0 W up\n", 25), 2, "a NUL byte"},
        {"1 key W down\n#" + std::string(1024, 'x'), 2, "longer than 1024 bytes"},
        {std::string(pltPLAYBACK_MAX_LINES + 1, '\n'), pltPLAYBACK_MAX_LINES + 1, "more than 1000000 lines"},
    };
    for (const CASE& c : cases) {
        // Some texts are very long, so a failure shows their first 64 characters.
        SCOPED_TRACE(c.text.substr(0, 64));
        pltINPUT_PLAYBACK playback;
        const pltPLAYBACK_ERROR error = Read(playback, c.text);
        EXPECT_EQ(error.line, c.line);
        // True when the message begins with the expected text. This lets some cases give only the
        // start of a longer message.
        EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
        EXPECT_TRUE(playback.GetEvents().empty());
    }
}

// Tests the largest sizes accepted, and one byte too many for the whole text.
TEST(InputPlayback, TheLimitsThemselvesAreAllowed)
{
    pltINPUT_PLAYBACK playback;
    // A line of 1024 bytes, its "\r\n" not counted; a million lines.
    const std::string longest = "1 key W down #" + std::string(1024 - 14, 'x');
    // The event and its # take 14 bytes and the filler 1010, which makes exactly 1024.
    ASSERT_EQ(longest.size(), 1024u);
    EXPECT_EQ(Read(playback, longest + "\r\n").message, "");
    EXPECT_EQ(playback.GetEvents().size(), 1u);
    // The last line end does not begin another line, so a million of them are a million lines and
    // not one more.
    EXPECT_EQ(Read(playback, std::string(pltPLAYBACK_MAX_LINES, '\n')).message, "");

    // A text over the byte limit is refused as a whole, before any line.
    const std::string large(pltPLAYBACK_MAX_BYTES + 1, '#');
    const pltPLAYBACK_ERROR error = Read(playback, large);
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.message, "larger than 16777216 bytes");
}

// The second text begins with a good line, but its event is dropped along with those of the first
// text. Afterwards nothing is pending, so a failed read cannot leave half a playback to run.
TEST(InputPlayback, AFailedReadDropsTheEventsHeldBefore)
{
    pltINPUT_PLAYBACK playback;
    EXPECT_EQ(Read(playback, "1 key W down\n").message, "");
    ASSERT_EQ(playback.GetEvents().size(), 1u);
    EXPECT_NE(Read(playback, "1 key W down\n2 key W nowhere\n").message, "");
    EXPECT_TRUE(playback.GetEvents().empty());
    EXPECT_EQ(playback.GetPending(), 0u);
}

// Gives a fixed non-null address to use as a window; there is no pltWINDOW behind it to
// dereference.
pltWINDOW* PlaybackWindow()
{
    static int window;
    return reinterpret_cast<pltWINDOW*>(&window);
}

// Opens the device with this id and acquires it as a foreground device, so later reads depend on
// the fake backend keeping its focus. The buffer holds 16 changes. An id that is not listed gives
// null, which the caller must check.
std::unique_ptr<pltINPUT_DEVICE> OpenAcquired(pltINPUT_FAKE& fake, int32_t id)
{
    pltINPUT_DEVICE_DESC desc[pltINPUT_MAX_DEVICES];
    const int count = fake.ListDevices(desc, pltINPUT_MAX_DEVICES);
    for (int i = 0; i < count; i++) {
        if (desc[i].id != id)
            continue;
        std::unique_ptr<pltINPUT_DEVICE> device(fake.CreateDevice(desc[i], 16));
        EXPECT_TRUE(device->SetCooperativeLevel(PlaybackWindow(), pltINPUT_NONEXCLUSIVE | pltINPUT_FOREGROUND));
        EXPECT_EQ(device->Acquire(), pltINPUT_OK);
        return device;
    }
    return nullptr;
}

// Each frame's events reach the devices once, in order, when the frame
// comes, or at the first later frame handed; what the pad is given stays.
TEST(InputPlayback, EventsReachTheDevicesWhenTheirFrameComes)
{
    pltINPUT_FAKE fake;
    auto keyboard = OpenAcquired(fake, fake.AddKeyboard());
    auto mouse = OpenAcquired(fake, fake.AddMouse());
    // The devices must be acquired before anything is played, because changes and motion from
    // earlier would not reach them.
    ASSERT_TRUE(keyboard && mouse);
    pltINPUT_PLAYBACK playback;
    ASSERT_EQ(Read(playback, "1 key W down\n"
                             "1 mouse move 3 -4\n"
                             "2 mouse button 1 down\n"
                             "2 mouse wheel 2\n"
                             "4 pad attach\n"
                             "4 pad button a down\n"
                             "4 pad axis left_x -1\n"
                             "4 pad axis right_trigger 0.5\n"
                             "6 key W up\n"
                             "6 focus out\n")
                  .message,
              "");

    // Frame 0 comes before the first event, so nothing is handed over. The result is the number of
    // events played by this call.
    EXPECT_EQ(playback.PlayUpTo(0, fake), 0);
    EXPECT_EQ(playback.PlayUpTo(1, fake), 2);
    // The same frame again plays nothing, as its two events are already spent.
    EXPECT_EQ(playback.PlayUpTo(1, fake), 0);
    pltINPUT_EVENT events[4];
    int count = 0;
    ASSERT_EQ(keyboard->ReadEvents(events, 4, count), pltINPUT_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(events[0].key, 0x11);
    EXPECT_EQ(events[0].down, 1);
    pltMOUSE_STATE motion{};
    ASSERT_EQ(mouse->ReadMouse(motion), pltINPUT_OK);
    EXPECT_EQ(motion.x, 3);
    EXPECT_EQ(motion.y, -4);

    EXPECT_EQ(playback.PlayUpTo(2, fake), 2);
    ASSERT_EQ(mouse->ReadMouse(motion), pltINPUT_OK);
    // The motion read before was taken away by that read, so this shows the two notches of frame 2
    // alone.
    EXPECT_EQ(motion.z, 2 * pltWHEEL_NOTCH);
    EXPECT_EQ(motion.buttons[1], 1);

    // Frame 3 has nothing; frame 5 is handed without 4 before it.
    EXPECT_EQ(playback.PlayUpTo(3, fake), 0);
    pltPAD_STATE pad{};
    // No pad is attached until the events of frame 4 are played, so there is no state to read yet.
    EXPECT_FALSE(fake.ReadPad(pad));
    // Plays the four events of frame 4 late but in their order, with the attach ahead of the
    // button and the two axes.
    EXPECT_EQ(playback.PlayUpTo(5, fake), 4);
    ASSERT_TRUE(fake.ReadPad(pad));
    EXPECT_EQ(pad.buttons[pltPAD_A], 1);
    EXPECT_EQ(pad.buttons[pltPAD_B], 0);
    EXPECT_EQ(pad.leftX, -32768);
    // 0.5 of the trigger's range, rounded as in the table of event lines.
    EXPECT_EQ(pad.rightTrigger, 16384);
    // The two events of frame 6 are still waiting.
    EXPECT_EQ(playback.GetPending(), 2u);

    EXPECT_EQ(playback.PlayUpTo(1000, fake), 2);
    // Asks the backend for the key, because the keyboard device can no longer be read once the
    // focus is out.
    EXPECT_EQ(fake.GetKeys()[0x11], 0);
    pltKEYBOARD_STATE keys;
    EXPECT_EQ(keyboard->ReadKeyboard(keys), pltINPUT_LOST);   // the focus went
    // The pad keeps the stick position from frame 4, although the playback has ended and the focus
    // is gone.
    ASSERT_TRUE(fake.ReadPad(pad));
    EXPECT_EQ(pad.leftX, -32768);
    EXPECT_EQ(playback.GetPending(), 0u);
    // Once every event is spent, later frames play nothing and the text does not start again.
    EXPECT_EQ(playback.PlayUpTo(2000, fake), 0);
}

}   // namespace
