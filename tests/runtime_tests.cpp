// The run time on the headless host: files, the stops, the heap, the console and the
// keyboard.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/runtime.h"
#include "machine/vga.h"
#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"

namespace {

// A directory with a 10-byte file "ten.bin" (bytes 1..10) and a directory "sub".
std::string FileFixture() {
    std::string dir = MakeTempDir("files");
    // The literal contains no zero byte, so writing it as a C string puts out all ten bytes. The
    // temporary stream closes at the end of the statement, which means the file is complete before
    // the path is returned.
    std::ofstream(dir + "/ten.bin", std::ios::binary) << "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a";
    ::mkdir((dir + "/sub").c_str(), 0755);
    return dir;
}

// FileOpen gives 0 or the system's error number, 2 being "no such file". A directory counts as a
// failed open too. The result is traced in either case, and the handle is non-negative only after
// a success.
TEST(Files, OpenResults) {
    std::string dir = FileFixture();
    struct Case {
        std::string Name;
        int Result;
    };
    const Case cases[] = {
        {dir + "/ten.bin", 0},
        {dir + "/missing.bin", 2},
        {dir + "/sub", EISDIR},
        {dir + "/ten.bin/inside", ENOTDIR},
    };
    for (const Case& c : cases) {
        // The record is declared outside the run because its handle is examined, and a successful
        // open is closed, after the run has returned.
        FileRec file;
        HeadlessRun run = RunHeadless([&] { EXPECT_EQ(FileOpen(file, c.Name), c.Result); });
        EXPECT_EQ(run.Rests("file"),
                  (std::vector<std::string>{"open " + c.Name + " " + std::to_string(c.Result)}));
        EXPECT_EQ(file.Handle >= 0, c.Result == 0) << c.Name;
        if (c.Result == 0) {
            EXPECT_EQ(FileClose(file), 0);
        }
    }
}

TEST(Files, ShortReadsAndSeeksPastTheEndKeepTheOldBytes) {
    std::string dir = FileFixture();
    ScopedDirectory here(dir);
    uint8_t buffer[8];
    HeadlessRun run = RunHeadless([&] {
        FileRec file;
        // The odd starting value makes it visible if a read fails to store its count.
        uint32_t got = 99;
        IoCheck(FileOpen(file, "ten.bin"));
        IoCheck(FileSeek(file, 6));
        // The buffer is filled only once. From position 6 the first read finds just bytes 7 to 10,
        // and the second read, past the end, finds nothing. The comparison after the run therefore
        // shows that neither read touched the bytes it did not deliver.
        std::memset(buffer, 0xEE, sizeof buffer);
        IoCheck(FileRead(file, buffer, 8, &got));
        EXPECT_EQ(got, 4u);
        IoCheck(FileSeek(file, 1000));
        IoCheck(FileRead(file, buffer, 2, &got));
        EXPECT_EQ(got, 0u);
        IoCheck(FileClose(file));
    });
    EXPECT_FALSE(run.Ended) << run.Stderr;
    const uint8_t expected[8] = {7, 8, 9, 10, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
    EXPECT_EQ(run.Rests("file"), (std::vector<std::string>{"open ten.bin 0", "seek 6 0", "read 8 4",
                                                           "seek 1000 0", "read 2 0", "close 0"}));
}

// A default-made record counts as closed. The failed read still stores a count, turning the 7 into
// 0, so a caller who looks at the count sees that no bytes came.
TEST(Files, OperationsOnAClosedFileFail) {
    FileRec file;
    uint8_t byte = 0;
    uint32_t got = 7;
    EXPECT_EQ(FileSeek(file, 0), EBADF);
    EXPECT_EQ(FileRead(file, &byte, 1, &got), EBADF);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(FileClose(file), EBADF);
}

TEST(Files, UntracedFilesLeaveNoEvents) {
    std::string dir = FileFixture();
    HeadlessRun run = RunHeadless([&] {
        FileRec file;
        // The flag has to be set before the open, since the open itself would otherwise leave an
        // event. The failing open at the end shows that errors stay out of the trace as well.
        file.Traced = false;
        uint8_t buffer[4];
        uint32_t got = 0;
        EXPECT_EQ(FileOpen(file, dir + "/ten.bin"), 0);
        EXPECT_EQ(FileRead(file, buffer, 4, &got), 0);
        EXPECT_EQ(FileClose(file), 0);
        EXPECT_EQ(FileOpen(file, dir + "/missing"), 2);
    });
    EXPECT_TRUE(run.All("file").empty());
}

// The stop message with the line of the failing call, in upper-case hex.
std::regex StopMessage(int code, unsigned line) {
    char text[80];
    std::snprintf(text, sizeof text, "Runtime error %03d at [0-9A-F]{4}:%04X\\.\n", code, line);
    return std::regex(text);
}

TEST(Stops, MessageNamesTheErrorAndTheCallSite) {
    // One-, two- and three-digit codes exercise the zero padding. The full code also has to appear
    // as the exit status and in the closing exit event.
    for (int code : {2, 5, 21, 28, 103, 203}) {
        unsigned line = 0;
        HeadlessRun run = RunHeadless([&] {
            // This must stay directly above the IoCheck. The expected place is computed from here,
            // so a line put between the two would make the message check fail.
            line = __LINE__ + 1;
            IoCheck(code);
        });
        EXPECT_TRUE(run.Ended);
        EXPECT_EQ(run.Status, code);
        EXPECT_TRUE(std::regex_match(run.Stderr, StopMessage(code, line))) << run.Stderr;
        ASSERT_FALSE(run.Events.empty());
        EXPECT_EQ(run.Events.back().Name, "exit");
        EXPECT_EQ(run.Events.back().Rest, std::to_string(code));
    }
}

TEST(Stops, NoErrorGoesOn) {
    HeadlessRun run = RunHeadless([] { IoCheck(0); });
    EXPECT_FALSE(run.Ended);
    EXPECT_TRUE(run.Stderr.empty());
    EXPECT_TRUE(run.Events.empty());
}

// The same call site must give the same place in separate runs, and another call site must give a
// different one, so that a place in a message leads back to one call.
TEST(Stops, PlaceIsStablePerCallSite) {
    auto place = [](const std::string& message) { return message.substr(message.find(" at ")); };
    auto stopAt = [](int which) {
        return RunHeadless([which] {
                   // The two branches look alike on purpose. The place contains the source line of
                   // the call, so merging them would give both stops the same place and defeat the
                   // comparison.
                   if (which == 0) {
                       IoCheck(2);
                   } else {
                       IoCheck(2);
                   }
               })
            .Stderr;
    };
    std::string first = stopAt(0), again = stopAt(0), other = stopAt(1);
    EXPECT_EQ(place(first), place(again));
    EXPECT_NE(place(first), place(other));
    // Same file, so the segment part agrees.
    EXPECT_EQ(first.substr(first.find(" at ") + 4, 4), other.substr(other.find(" at ") + 4, 4));
}

TEST(Stops, MissingOwnFileEndsWithTwoAtTheOpen) {
    std::string dir = MakeTempDir("noown");
    ScopedDirectory here(dir);
    HeadlessRun run = RunHeadless([] {
        FileRec file;
        IoCheck(FileOpen(file, "tovrainv.exe"));
        // IoCheck does not return when its code is non-zero, so this is reached only if the stop
        // failed to happen.
        ADD_FAILURE() << "the run went on after a failed open";
    });
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Stderr.rfind("Runtime error 002 at ", 0), 0u) << run.Stderr;
    EXPECT_EQ(run.Actions(), (std::vector<std::string>{"file open tovrainv.exe 2", "exit 2"}));
}

TEST(Stops, DirectoryUnderTheOwnFileNameStopsAtTheOpen) {
    std::string dir = MakeTempDir("dirown");
    ::mkdir((dir + "/tovrainv.exe").c_str(), 0755);
    // The program opens its file by a bare name, so the working directory decides which entry it
    // finds, here the directory made above.
    ScopedDirectory here(dir);
    HeadlessRun run = RunHeadless([] {
        FileRec file;
        IoCheck(FileOpen(file, "tovrainv.exe"));
    });
    EXPECT_EQ(run.Status, EISDIR);
    EXPECT_EQ(run.Actions(),
              (std::vector<std::string>{"file open tovrainv.exe " + std::to_string(EISDIR),
                                        "exit " + std::to_string(EISDIR)}));
}

// Sizes are rounded up to a multiple of 8, so 100 takes 104 bytes. Freeing the middle block leaves
// a hole of 104 at b. A request for 200 has to go behind c, while 50 (56 rounded) and 48 fill the
// hole exactly. Each free passes the size that was asked for, not the rounded one.
TEST(Heap, FirstFitReusesTheLowestHoleThatFits) {
    HeadlessRun run = RunHeadless([] {
        HeapSetArena(1024);
        uint8_t* a = static_cast<uint8_t*>(HeapGet(100));
        uint8_t* b = static_cast<uint8_t*>(HeapGet(100));
        uint8_t* c = static_cast<uint8_t*>(HeapGet(100));
        EXPECT_EQ(b - a, 104); // 8-byte units
        EXPECT_EQ(c - b, 104);
        HeapFree(b, 100);
        EXPECT_EQ(HeapGet(200), c + 104); // too big for the hole
        EXPECT_EQ(HeapGet(50), b);        // the hole, first fit
        EXPECT_EQ(HeapGet(48), b + 56);   // the rest of it
        HeapFree(a, 100);
        HeapFree(b + 56, 48);
        HeapFree(b, 50);
        // a and b merged into one hole of 208 bytes.
        EXPECT_EQ(HeapGet(208), a);
    });
    EXPECT_FALSE(run.Ended) << run.Stderr;
    EXPECT_EQ(run.Rests("heap"),
              (std::vector<std::string>{"get 100 ok", "get 100 ok", "get 100 ok", "free 100",
                                        "get 200 ok", "get 50 ok", "get 48 ok", "free 100",
                                        "free 48", "free 50", "get 208 ok"}));
}

// Four blocks of 24 fill the 96 bytes, so even one more byte is refused. Freeing 0 and 2 leaves
// two separate holes, freeing 1 joins them, and 3 then joins on its left. Only a single hole of 96
// can satisfy the last request.
TEST(Heap, FreesMergeWithBothNeighbours) {
    HeapSetArena(96);
    void* blocks[4];
    for (void*& b : blocks) {
        b = HeapTryGet(24);
        ASSERT_NE(b, nullptr);
    }
    EXPECT_EQ(HeapTryGet(1), nullptr);
    // Free in an order that needs merging on the left, on the right and on both sides.
    for (int i : {0, 2, 1, 3}) {
        HeapTryFree(blocks[i], 24);
    }
    EXPECT_EQ(HeapTryGet(96), blocks[0]);
    // This test sets up the heap outside RunHeadless, so it has to reset the run time itself
    // before the next test.
    RunTimeReset();
}

TEST(Heap, NewBlocksHoldTheFillByte) {
    HeapSetArena(64);
    uint8_t* a = static_cast<uint8_t*>(HeapTryGet(64));
    ASSERT_NE(a, nullptr);
    // The block is dirtied before it is freed, and the smaller request must get the same address.
    // The fill byte can therefore be seen to replace old contents, not just to be there in a fresh
    // arena.
    std::memset(a, 0x5A, 64);
    HeapTryFree(a, 64);
    uint8_t* b = static_cast<uint8_t*>(HeapTryGet(40));
    ASSERT_EQ(b, a);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(b[i], HeapFillByte) << i;
    }
    RunTimeReset();
}

TEST(Heap, RunningOutStopsWith203) {
    unsigned line = 0;
    HeadlessRun run = RunHeadless([&] {
        HeapSetArena(8000);
        void* title = HeapGet(3094);
        EXPECT_NE(title, nullptr);
        EXPECT_NE(HeapGet(4900), nullptr);
        // HeapTryGet reports a full arena by returning null, and it leaves no trace event. That is
        // why this attempt is absent from the actions below, while the failing HeapGet appears
        // just before the exit.
        EXPECT_EQ(HeapTryGet(8), nullptr); // 3096 + 4904 = 8000: full
        line = __LINE__ + 1;
        HeapGet(1);
        ADD_FAILURE() << "HeapGet returned with no room";
    });
    EXPECT_EQ(run.Status, 203);
    EXPECT_TRUE(std::regex_match(run.Stderr, StopMessage(203, line))) << run.Stderr;
    EXPECT_EQ(run.Actions(), (std::vector<std::string>{"heap get 3094 ok", "heap get 4900 ok",
                                                       "heap get 1 fail", "exit 203"}));
}

// Rounded sizes are 104, 104 and 96, which fill 304 exactly. With b still in place the two holes
// cannot merge, so 152 bytes do not fit although 200 are free. A request for 100 still fits the
// hole that a left.
TEST(Heap, FragmentedArenaHasNoRoomForALargeBlock) {
    HeapSetArena(304);
    void* a = HeapTryGet(100);
    void* b = HeapTryGet(100);
    void* c = HeapTryGet(96);
    ASSERT_NE(c, nullptr);
    HeapTryFree(a, 100);
    HeapTryFree(c, 96);
    // 104 + 96 bytes free, in two holes.
    EXPECT_EQ(HeapTryGet(150), nullptr);
    EXPECT_NE(HeapTryGet(100), nullptr);
    HeapTryFree(b, 100);
    RunTimeReset();
}

TEST(Heap, FreeingWhatWasNotGivenStopsWith204) {
    struct Case {
        const char* Name;
        int Offset; // from a live block of 64 bytes
        uint32_t Size;
    };
    // Start and size must both match a live block. The second case ends exactly where the block
    // ends, so only its start is wrong; the third matches in both but has already been freed by
    // the first call.
    const Case cases[] = {
        {"wrong size", 0, 72},
        {"inside the block", 8, 56},
        {"twice", 0, 64},
    };
    for (const Case& c : cases) {
        HeadlessRun run = RunHeadless([&] {
            uint8_t* block = static_cast<uint8_t*>(HeapGet(64));
            if (std::strcmp(c.Name, "twice") == 0) {
                HeapFree(block, 64);
            }
            HeapFree(block + c.Offset, c.Size);
        });
        EXPECT_EQ(run.Status, 204) << c.Name;
        EXPECT_EQ(run.Stderr.rfind("Runtime error 204 at ", 0), 0u) << run.Stderr;
    }
    // An array on the stack lies outside the arena altogether, and freeing it must give the same
    // stop.
    uint8_t outside[8];
    HeadlessRun run = RunHeadless([&] { HeapFree(outside, 8); });
    EXPECT_EQ(run.Status, 204);
}

// The low byte of a text cell is the character and the high byte its attribute. For a blank row
// find_last_not_of gives npos, and adding 1 wraps to 0, so the result is an empty string.
std::string Row(int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) {
        text += static_cast<char>(Vga.Text[row * 80 + c] & 0xFF);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Console, LinesGoIntoTheTextBufferAndTheEcho) {
    HeadlessRun run = RunHeadless([] {
        ConsoleClear();
        IoCheck(ConsoleWriteLine("Party"));
        IoCheck(ConsoleWriteLine(""));
        IoCheck(ConsoleWriteLine("a|:-( `x`"));
    });
    EXPECT_EQ(Row(0), "Party");
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(2), "a|:-( `x`");
    EXPECT_EQ(Vga.Text[0], 0x0700 | 'P');
    // "Party" takes cells 0 to 4, so cell 5 shows that the remainder of the row is still the
    // cleared blank, a space with attribute 7.
    EXPECT_EQ(Vga.Text[5], 0x0720);
    EXPECT_EQ(Vga.CursorRow, 3);
    EXPECT_EQ(Vga.CursorColumn, 0);
    // Each line reaches the echo with a newline, the empty one included. Clearing the console adds
    // nothing to it.
    EXPECT_EQ(run.Echo, "Party\n\na|:-( `x`\n");
    EXPECT_EQ(run.Actions(), (std::vector<std::string>{"console-clear", "console-line Party",
                                                       "console-line", "console-line a|:-( `x`"}));
}

TEST(Console, BottomLineScrollsAndLongLinesWrap) {
    RunHeadless([] {
        ConsoleClear();
        for (int i = 0; i < 26; ++i) {
            IoCheck(ConsoleWriteLine("line " + std::to_string(i)));
        }
    });
    // 26 lines and the line break after the last: two rows went off the top.
    EXPECT_EQ(Row(0), "line 2");
    EXPECT_EQ(Row(23), "line 25");
    EXPECT_EQ(Row(24), "");
    EXPECT_EQ(Vga.CursorRow, 24);

    RunHeadless([] {
        ConsoleClear();
        // The text is two characters longer than a row. They continue at the start of the next
        // row, with no empty row between, and the closing line break leaves the cursor on row 2.
        IoCheck(ConsoleWriteLine(std::string(80, 'x') + "yz"));
    });
    EXPECT_EQ(Row(0), std::string(80, 'x'));
    EXPECT_EQ(Row(1), "yz");
    EXPECT_EQ(Vga.CursorRow, 2);
}

TEST(Console, ClearBlanksAndHomesTheCursor) {
    RunHeadless([] {
        IoCheck(ConsoleWriteLine("something"));
        IoCheck(ConsoleWriteLine("more"));
        ConsoleClear();
    });
    for (uint16_t cell : Vga.Text) {
        ASSERT_EQ(cell, 0x0720);
    }
    EXPECT_EQ(Vga.CursorRow, 0);
    EXPECT_EQ(Vga.CursorColumn, 0);
}

TEST(Console, ClearInAGraphicsModeReturnsToText) {
    RunHeadless([] {
        BiosSetMode(0x13);
        ConsoleClear();
    });
    EXPECT_EQ(Vga.Mode, VgaBiosMode::Text03h);
    EXPECT_EQ(Vga.Text[0], 0x0720);
}

TEST(Console, FailedEchoIsTheWriteResult) {
    // Every write to this Linux device fails with ENOSPC, which gives a dependable write error.
    // The descriptor has to stay open until the run is over, because the host echoes to it.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    HeadlessOptions options;
    options.EchoFd = full;
    int result = -1;
    HeadlessRun run = RunHeadless([&] { result = ConsoleWriteLine("no room"); }, "", options);
    ::close(full);
    EXPECT_EQ(result, ENOSPC);
    // The line is traced even though its echo failed.
    EXPECT_EQ(run.Rests("console-line"), (std::vector<std::string>{"no room"}));
}

// A key without a character is read as 0 and then, by the next call, as its scan code. The five
// keys thus take 2 + 1 + 2 + 1 + 1 = 7 reads. Both break keys read as 3.
TEST(Keyboard, KeysWithoutACharacterAreTwoReads) {
    std::vector<int> got;
    HeadlessRun run = RunHeadless(
        [&] {
            // Without this call the break keys in the script would end the run before their reads
            // return.
            BreakOff();
            for (int i = 0; i < 7; ++i) {
                got.push_back(static_cast<uint8_t>(ReadKey()));
            }
        },
        "f1,y,up,ctrl+c,ctrl+break");
    EXPECT_EQ(got, (std::vector<int>{0, 0x3B, 'y', 0, 0x48, 3, 3}));
    EXPECT_EQ(run.Rests("key"), (std::vector<std::string>{"0", "59", "121", "0", "72", "3", "3"}));
    // Each key event comes right after its vram event.
    for (size_t i = 0; i < run.Events.size(); ++i) {
        if (run.Events[i].Name == "key") {
            // The check below looks at the event before this one, so a key event at index 0 has to
            // end the test first.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(run.Events[i - 1].Name, "vram");
        }
    }
}

// With break still on, either key ends the program with status 255, and the read that met it
// leaves no key event.
TEST(Keyboard, BreakKeysEndTheProgramUntilBreakIsOff) {
    for (const char* key : {"ctrl+c", "ctrl+break"}) {
        HeadlessRun run = RunHeadless([] { ReadKey(); }, key);
        EXPECT_EQ(run.Status, 255) << key;
        EXPECT_TRUE(run.All("key").empty());
    }
}

TEST(Keyboard, ScriptRunningOutEndsWithThree) {
    int reads = 0;
    HeadlessRun run = RunHeadless(
        [&] {
            BreakOff();
            // The loop has no exit of its own. The single f2 serves two reads, 0 and 60, and the
            // third finds the script empty and ends the run with status 3, before the counter is
            // raised again.
            for (;;) {
                ReadKey();
                ++reads;
            }
        },
        "f2");
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(run.Status, 3);
    EXPECT_FALSE(run.Stderr.empty());
    ASSERT_FALSE(run.Events.empty());
    EXPECT_EQ(run.Events.back().Name, "exit");
    EXPECT_EQ(run.Events.back().Rest, "3");
    EXPECT_EQ(run.Rests("key"), (std::vector<std::string>{"0", "60"}));
}

// The first run reads only the 0 of f1 and leaves its scan code waiting. If that survived into the
// second run, the read would give 59 instead of the 27 of esc.
TEST(Keyboard, StoredScanCodeIsForgottenByAReset) {
    RunHeadless(
        [] {
            BreakOff();
            ReadKey();
        },
        "f1");
    int got = -1;
    RunHeadless(
        [&] {
            BreakOff();
            got = static_cast<uint8_t>(ReadKey());
        },
        "esc");
    EXPECT_EQ(got, 27);
}

TEST(Keyboard, KeyReadShowsWhatIsPendingFirst) {
    HeadlessRun run = RunHeadless(
        [] {
            BreakOff();
            IoCheck(ConsoleWriteLine("question"));
            ReadKey();
            ReadKey();
        },
        "y,n");
    // The line is pending at the first read: one refresh shows it before the key; the second
    // read finds nothing pending and costs no time.
    std::vector<std::string> names;
    for (const TraceLine& e : run.Events) {
        names.push_back(e.Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"break-off", "console-line", "refresh", "vram",
                                               "key", "vram", "key"}));
    EXPECT_EQ(run.All("key")[0]->Time, RefreshTickMicros(1));
    // Both keys carry the time 14268, so the second read waited for no further refresh.
    EXPECT_EQ(run.All("key")[1]->Time, RefreshTickMicros(1));
}

// A wait of 0 is still traced. The third wait is stamped with the 6 + 0 ms before it, and each
// wait follows a vram event of the same time, so the memory is recorded before the clock moves on.
TEST(Delay, TracesTheMemoryThenTheWait) {
    HeadlessRun run = RunHeadless([] {
        Delay(6);
        Delay(0);
        Delay(65535);
    });
    EXPECT_EQ(run.Rests("wait"), (std::vector<std::string>{"6", "0", "65535"}));
    EXPECT_EQ(run.All("wait")[2]->Time, 6000u);
    EXPECT_EQ(HostMicros(), 0u); // the run's host was reset afterwards
    for (size_t i = 0; i < run.Events.size(); ++i) {
        if (run.Events[i].Name == "wait") {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(run.Events[i - 1].Name, "vram");
            EXPECT_EQ(run.Events[i - 1].Time, run.Events[i].Time);
        }
    }
}

TEST(RunTime, ResetClosesFilesLeftOpenByAStop) {
    std::string dir = FileFixture();
    FileRec file;
    ASSERT_EQ(FileOpen(file, dir + "/ten.bin"), 0);
    // The handle is copied before the reset, so the check does not depend on what the reset does
    // to the record. Asking for the flags of a closed descriptor gives -1.
    int handle = file.Handle;
    RunTimeReset();
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
}

} // namespace
