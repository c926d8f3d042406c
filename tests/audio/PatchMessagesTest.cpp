// The names the code uses against the patch files: every receiver the code sends to is
// received there, every source it listens to is sent there, the array it writes is
// defined there, and the patch opens no other name to the application.
#include "audio/PatchMessages.h"

#include "PdPatchReader.h"

#include <gtest/gtest.h>

namespace {

std::set<std::string> declared(const auto& names) { return std::set<std::string>(names.begin(), names.end()); }

TEST(PatchMessagesTest, TheMainPatchIsReadWithTheAbstractionsItLoads)
{
    std::set<std::string> names;
    for (const pdfile::File& file : pdfile::mainPatch())
        names.insert(file.name);
    EXPECT_EQ(names,
        (std::set<std::string> { "MAIN_TUNER.pd", "tones.pd", "tonevoice.pd", "metronome.pd", "fileplayer.pd" }));
}

TEST(PatchMessagesTest, EveryReceiverTheCodeSendsToIsReceivedByThePatch)
{
    const std::set<std::string> received = pdfile::receiveNames(pdfile::mainPatch());
    for (const char* name : patch::receivers)
        EXPECT_TRUE(received.count(name)) << name << " has no [r " << name << "] in the patch";
    for (int slot = 1; slot <= patch::metronome::subdivisionSlots; ++slot) {
        const std::string name = patch::metronome::subdivisionState(slot);
        EXPECT_TRUE(received.count(name)) << name;
    }
}

TEST(PatchMessagesTest, EverySourceTheCodeListensToIsSentByThePatch)
{
    const std::set<std::string> sent = pdfile::sendNames(pdfile::mainPatch());
    for (const char* name : patch::sources)
        EXPECT_TRUE(sent.count(name)) << name << " has no [s " << name << "] in the patch";
}

TEST(PatchMessagesTest, EveryArrayTheCodeWritesIsDefinedByThePatch)
{
    const std::set<std::string> arrays = pdfile::arrayNames(pdfile::mainPatch());
    for (const char* name : patch::arrays)
        EXPECT_TRUE(arrays.count(name)) << name;
}

// The other way round: a receiver or send in the patch that the code does not name is
// a misspelling on one side or the other.
TEST(PatchMessagesTest, ThePatchOpensNoNameTheCodeDoesNotDeclare)
{
    std::set<std::string> receivers = declared(patch::receivers);
    for (int slot = 1; slot <= patch::metronome::subdivisionSlots; ++slot)
        receivers.insert(patch::metronome::subdivisionState(slot));
    for (const std::string& name : pdfile::receiveNames(pdfile::mainPatch()))
        EXPECT_TRUE(receivers.count(name)) << "the patch receives " << name << ", which the code never sends";

    std::set<std::string> sends = declared(patch::sources);
    sends.merge(declared(patch::arrays)); // the patch resizes its array by sending to it
    for (const std::string& name : pdfile::sendNames(pdfile::mainPatch()))
        EXPECT_TRUE(sends.count(name)) << "the patch sends " << name << ", which the code never listens to";
}

// The reader itself: only names that cross the patch's boundary count, and each kind of
// box is read the way Pd reads it.
TEST(PdPatchReaderTest, ReadsOnlyTheNamesThatCrossThePatchBoundary)
{
    const pdfile::File file = pdfile::parse("fixture.pd", R"(#N canvas 0 50 400 300 12;
#X obj 10 10 r inFromApp;
#X obj 10 40 receive~ signalIn;
#X obj 10 70 r~ signalIn2;
#X obj 10 100 catch~ bus;
#X obj 10 130 v sharedValue;
#X obj 10 160 r \$0-local;
#X obj 10 190 s outFromPd;
#X obj 10 220 s~ signalOut;
#X obj 10 250 throw~ bus;
#X msg 10 280 \; viaMessage 1 \; \$0-local 2;
#X obj 10 310 array define -k keptArray 10;
#X obj 10 340 table plainTable;
#N canvas 0 50 450 250 (subpatch) 0;
#X array graphArray 100 float 2;
#X coords 0 1 100 -1 200 140 1;
#X restore 10 370 graph;
#X obj 10 400 send;
#X text 10 430 a comment \; r notAReceiver, f 40;
)");
    const std::vector<pdfile::File> files { file };
    EXPECT_EQ(pdfile::receiveNames(files), (std::set<std::string> { "inFromApp", "sharedValue" }));
    EXPECT_EQ(pdfile::sendNames(files), (std::set<std::string> { "outFromPd", "viaMessage" }));
    EXPECT_EQ(pdfile::arrayNames(files), (std::set<std::string> { "keptArray", "plainTable", "graphArray" }));
    ASSERT_EQ(file.canvases.size(), 2u);
    EXPECT_EQ(file.canvases[0].boxes.size(), 15u) << "the graph counts as one box of its parent";
}

} // namespace
