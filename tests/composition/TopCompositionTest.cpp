// The top composition on the engine, under a runtime state: its set-up (metadata of the whole
// hierarchy in place, contexts, the set-up pass, the trigger callbacks), port setting and
// reading with their locks, trigger firing, and the lifecycle through the entry points that the
// runtime calls by name. Its stateful classes are fakes (TopCompositionFakes.h) that note what
// they are asked; a runtime observer records the node locks.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "CompositionFakes.h"
#include "TopCompositionFakes.h"
#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "library/ZelRenderedLayers.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

using namespace std::chrono_literals;
using TopFakes::named;

extern "C" {
// Entry points that the top composition exports by name, declared with C linkage so the tests call
// them as the runtime does.
void zelSetup(void);
void zelCleanup(void);
void zelInstanceInit(void);
void zelInstanceFini(void);
void zelInstanceTriggerStart(void *);
void zelInstanceTriggerStop(void *);
void zelSetInputPortValue(const char *portIdentifier, const char *valueAsJson);
bool zelShouldShowSplashWindow(void);
unsigned int getPublishedInputPortCount(void);
char **getPublishedInputPortNames(void);
char **getPublishedOutputPortDetails(void);
char *getPublishedInputPortValue(const char *portName, int serialization);
// The integer flags follow the port text in this order: lock, update, telemetry, release the old
// value, store the new one.
void QuillanezAdiREx86_64__compositionSetPortValue(void *state, const char *port, const char *json, int lock,
                                                    int update, int telemetry, int releaseOld, int storeNew);
char *QuillanezAdiREx86_64__compositionGetPortValue(void *state, const char *port, int form, int lock);
void QuillanezAdiREx86_64__compositionFireTriggerPortEvent(void *state, const char *port);
ZelNodeContext *QuillanezAdiREx86_64__compositionCreateContextForNode(uint64_t nodeIndex);
void QuillanezAdiREx86_64__compositionReleasePortData(void *address, uint64_t typeIndex);
}

namespace {

/// Event ids replaced by letters in the order they first appear ("lock Top 60 #a").
std::vector<std::string> lettered(const std::vector<std::string> &records)
{
    // Maps each event id already seen to its letter, so the same id always gets the same letter.
    std::map<std::string, char> letters;
    std::vector<std::string> result;
    // Only the first "#digits" in a record is replaced, and anything after the match is dropped
    // from the result.
    std::regex id("#(\\d+)");
    for (const std::string &record : records)
    {
        std::smatch match;
        if (std::regex_search(record, match, id))
        {
            // try_emplace assigns the next letter only on an id's first appearance: ids 60, 61, 60
            // become a, b, a.
            auto [entry, added] = letters.try_emplace(match[1].str(), char('a' + letters.size()));
            result.push_back(match.prefix().str() + "#" + entry->second);
        }
        else
            result.push_back(record);
    }
    return result;
}

// rfind with position 0 tests only for a prefix: "event Top x" starts with "event Top ", but
// "unlock Top" does not start with "lock".
std::vector<std::string> startingWith(const std::vector<std::string> &records, const std::string &prefix)
{
    std::vector<std::string> result;
    for (const std::string &record : records)
        if (record.rfind(prefix, 0) == 0)
            result.push_back(record);
    return result;
}

/// Whether a record is a claim of the top's nodes that takes `node` ("lock Top 0 44 74 #a").
bool claimsNode(const std::string &record, int node)
{
    // The trailing space keeps out claims inside instances ("lock Top/...") and releases ("unlock
    // Top ...").
    if (record.rfind("lock Top ", 0) != 0)
        return false;
    // Skips the nine characters of "lock Top " and reads node numbers up to the "#id" word; whole
    // words are compared, so node 4 does not match 44 in "lock Top 0 44 74 #a".
    std::istringstream words(record.substr(9));
    for (std::string word; words >> word && word[0] != '#';)
        if (word == std::to_string(node))
            return true;
    return false;
}

// The record of one claim of all 220 top nodes, ascending; callers match it followed by " #",
// which ignores the event id.
std::string allNodesLock()
{
    std::string record = "lock Top";
    for (int n = 0; n < 220; ++n)
        record += " " + std::to_string(n);
    return record;
}

/// A telemetry sink that takes its time over each "pressed" output, as a slow worker would.
class SlowPressSink : public ZelRecordingTelemetrySink
{
public:
    // Sleeps 100 ms before recording any port whose name contains ":pressed", which keeps a worker
    // that reports a press busy while it holds its nodes.
    void outputPortUpdated(const char *composition, const char *port, bool event, bool data,
                           const char *summary) override
    {
        if (strstr(port, ":pressed"))
            std::this_thread::sleep_for(100ms);
        ZelRecordingTelemetrySink::outputPortUpdated(composition, port, event, data, summary);
    }
};

class TopComposition : public testing::Test
{
protected:
    // The live heap count is taken first so TearDown can check for leaks; fakes are installed and
    // the observer is wired before the composition state is made.
    void SetUp() override
    {
        heapAtStart = ZelHeap_getLiveCount();
        ASSERT_NE(TopFakes::top(), nullptr);
        TopFakes::useFakes(true);
        runtime = new ZelRuntimeState;
        runtime->setTelemetrySink(&telemetry);
        runtime->setObserver(&observer);
        zelRuntimeState = runtime;
        TopFakes::notes().observer = &observer;
        state = zelCreateCompositionState(runtime, "Top");
    }

    // zelCleanup runs only if this test ran zelSetup; the runtime is finished before the fakes are
    // removed, and the heap is settled before it is compared with the count at start.
    void TearDown() override
    {
        if (setUp)
            zelCleanup();
        zelFreeCompositionState(state);
        runtime->fini();
        delete runtime;
        zelRuntimeState = nullptr;
        TopFakes::notes().observer = nullptr;
        TopFakes::notes().pressDuringStop = false;
        TopFakes::forgetNames();
        TopFakes::useFakes(false);
        CompositionFakes::settleHeap(heapAtStart);
        EXPECT_EQ(ZelHeap_getLiveCount(), heapAtStart) << "heap values left over";
    }

    /// Set-up and init, as the runtime does them, on this thread.
    void setUpAndInit()
    {
        // Names are learnt twice: after set-up the trigger functions exist, and after init the
        // instance boxes exist too. The observer is then cleared so each test sees only its own
        // records.
        zelSetup();
        setUp = true;
        TopFakes::learnNames(state);
        zelInstanceInit();
        TopFakes::learnNames(state);
        observer.clear();
    }

    // Counts the top's "event Top " telemetry records, one for each event that has finished.
    size_t finishedEvents() const
    {
        return startingWith(telemetry.records(), "event Top ").size();
    }

    // Pumps the event loop without blocking, sleeping 1 ms per round for at most 10000 rounds, and
    // returns the condition's final value, so a timeout shows up as false.
    bool waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 10000 && !done(); ++i)
        {
            ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }

    // Reads through the top module's get entry point with the lock flag set, so each call claims
    // the port's node once.
    std::string value(const char *port, int form = 1)
    {
        return ZelTest_take(QuillanezAdiREx86_64__compositionGetPortValue(state, port, form, 1));
    }

    uint64_t heapAtStart = 0;
    ZelRecordingTelemetrySink telemetry;
    ZelRecordingRuntimeObserver observer;
    ZelRuntimeState *runtime = nullptr;
    void *state = nullptr;
    // Set by whichever path calls zelSetup, so that TearDown calls zelCleanup only after a set-up.
    bool setUp = false;
};

}  // namespace

TEST_F(TopComposition, SetUpRegistersTheHierarchyInPlaceAndInstallsEveryTriggerCallback)
{
    setUpAndInit();
    // Node indices of the top, and an instance's inner nodes in its own composition.
    EXPECT_EQ(zelGetNodeIndexForPort(state, "RenderImageToWindow:refresh"), 0u);
    // Each top node has its own index, including instance nodes such as the key detectors.
    EXPECT_EQ(zelGetNodeIndexForPort(state, "KeyShiftNoshift9:Decrement"), 10u);
    EXPECT_EQ(zelGetNodeIndexForPort(state, "KeyShiftNoshift8:refresh"), 11u);
    EXPECT_EQ(zelGetNodeIndexForPort(state, "SummarizeValue3:summary"), 219u);
    // A port of a node inside an instance is not in the top's index, so the lookup gives
    // UINT64_MAX.
    EXPECT_EQ(zelGetNodeIndexForPort(state, "ReceiveKeyboardButtons15:key"), UINT64_MAX) << "an inner port";
    // An instance's state is found by its path under the top, and its nodes are indexed within its
    // own composition.
    void *inner = zelCreateCompositionState(runtime, "Top/KeyShiftNoshift9");
    EXPECT_EQ(zelGetNodeIndexForPort(inner, "ReceiveKeyboardButtons16:key"), 3u);
    EXPECT_EQ(zelGetTypeIndexForPort(state, "KeyShiftNoshift9:Key"), 12u);
    zelFreeCompositionState(inner);

    // Contexts: trigger queues on trigger ports only, executing groups on instances only.
    ZelNodeContext *window = zelGetNodeContext(state, 0), *keys = zelGetNodeContext(state, 10);
    // Port 3 is the window's trigger (the fake's trigger port), so only it has a queue.
    EXPECT_NE(zelGetPortContextTriggerQueue(zelGetNodeContextPortContext(window, 3)), nullptr);
    EXPECT_EQ(zelGetPortContextTriggerQueue(zelGetNodeContextPortContext(window, 1)), nullptr);
    EXPECT_EQ(zelGetNodeContextExecutingGroup(window), nullptr);
    EXPECT_NE(zelGetNodeContextExecutingGroup(keys), nullptr);
    EXPECT_EQ(zelGetPortContextData(zelGetNodeContextPortContext(keys, 2)), nullptr) << "Increment: events only";

    // A callback in each of the 197 trigger ports of the hierarchy, and in no other port.
    const ZelCompositionModule *top = TopFakes::top();
    size_t callbacks = 0, misplaced = 0;
    // The count is held in a std::function so that the lambda can call itself for each child
    // composition.
    std::function<void(const ZelCompositionModule &, void *)> count = [&](const ZelCompositionModule &module,
                                                                            void *composition) {
        for (uint32_t n = 0; n < module.nodes.size(); ++n)
        {
            const auto &node = module.nodes[n];
            ZelNodeContext *context = zelGetNodeContext(composition, n);
            for (uint32_t p = 0; p < node.ports.size(); ++p)
            {
                // misplaced counts a callback on a non-trigger port and a trigger port without one
                // alike.
                bool has = zelGetPortContextTriggerFunction(zelGetNodeContextPortContext(context, p)) != nullptr;
                bool trigger = node.ports[p].kind == ZelCompositionEngineDetail::PortKind::trigger;
                callbacks += has && trigger;
                misplaced += has != trigger;
            }
            if (node.child)
            {
                // The child's identifier is the parent's identifier followed by the node's
                // childSuffix; the concatenated text is freed after the child's state.
                char *identifier = zelConcatenateStrings2(zelGetCompositionStateCompositionIdentifier(composition),
                                                          node.childSuffix.c_str());
                void *child = zelCreateCompositionState(runtime, identifier);
                count(*node.child, child);
                zelFreeCompositionState(child);
                free(identifier);
            }
        }
    };
    count(*top, state);
    EXPECT_EQ(callbacks, 197u);
    EXPECT_EQ(misplaced, 0u);

    // Each instance has its node's constants as its published inputs (Scale: none, so 0).
    void *editor = zelCreateCompositionState(runtime, "Top/Keyhamdler9");
    void *detector = zelCreateCompositionState(runtime, "Top/KeyShiftNoshift4");
    // Finds the node's child module by identifier and reads its published input with form 1 and
    // the lock flag set.
    auto instancePort = [&](void *composition, const char *node, const char *port) {
        const ZelCompositionModule *module =
            TopFakes::top()->nodes[TopFakes::top()->nodeByIdentifier.at(node)].child;
        return ZelTest_take(ZelCompositionEngine::getPortValue(module, composition, port, 1, 1));
    };
    EXPECT_EQ(instancePort(editor, "Keyhamdler9", "PublishedInputs:Title"), value("Keyhamdler9:Title"));
    // The instance holds the node's constant as its published input, in the JSON form of a real.
    EXPECT_EQ(instancePort(editor, "Keyhamdler9", "PublishedInputs:Maximum"), "10.0");
    EXPECT_EQ(instancePort(editor, "Keyhamdler9", "PublishedInputs:Scale"), "0.0");
    EXPECT_EQ(instancePort(detector, "KeyShiftNoshift4", "PublishedInputs:Key"), "\"X\"");
    zelFreeCompositionState(editor);
    zelFreeCompositionState(detector);

    // Init made a box for each of the 87 stateful nodes, and for no other node.
    size_t boxes = 0;
    // All 220 top nodes are checked, so any box on a node that is not stateful raises the count.
    for (uint32_t n = 0; n < 220; ++n)
        boxes += zelGetNodeContextInstanceData(zelGetNodeContext(state, n)) != nullptr;
    EXPECT_EQ(boxes, 87u);
    // The boxes are released here so TearDown's heap check sees none of them left.
    zelInstanceFini();
}

namespace {

// List positions start at 1; a null item is shown as "(none)".
std::vector<std::string> texts(ZelList_ZelText list)
{
    std::vector<std::string> items;
    for (uint64_t i = 1; i <= ZelListGetCount_ZelText(list); ++i)
    {
        ZelText item = ZelListGetValue_ZelText(list, i);
        items.push_back(item ? item : "(none)");
    }
    return items;
}

}  // namespace

TEST_F(TopComposition, TheSetUpPassFeedsTheConsumersWithoutEventsOrLocks)
{
    // zelSetup alone, with no init: only the set-up pass is recorded.
    observer.clear();
    zelSetup();
    setUp = true;
    for (const std::string &record : observer.records())
        EXPECT_EQ(record.rfind("lock", 0), std::string::npos) << "the set-up pass takes no lock: " << record;
    // Neither input nor output telemetry may be sent during set-up.
    EXPECT_EQ(startingWith(telemetry.records(), "output ").size() + startingWith(telemetry.records(), "input ").size(),
              0u)
        << "nor sends telemetry";

    // The raw data slot of a port, read straight from the state.
    auto slot = [&](const char *port) { return zelGetDataForPort(state, port); };
    // Copies the dictionary struct out of the slot; its keys list is a heap value shared with
    // other slots.
    auto dictionary = [&](const char *port) { return *static_cast<ZelDictionary_ZelText_ZelReal *>(slot(port)); };
    auto entries = [&](const char *port) {
        ZelDictionary_ZelText_ZelReal d = dictionary(port);
        std::vector<std::pair<std::string, double>> result;
        // Entries come in the order of the keys list, so the comparisons below also check key
        // order.
        for (const std::string &key : texts(d.keys))
            result.emplace_back(key, ZelDictionaryGetValueForKey_ZelText_ZelReal(d, key.c_str()));
        return result;
    };
    using Entries = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(entries("Calculate:values"), (Entries{{"A", 0}}));
    EXPECT_EQ(entries("Calculate2:values"), (Entries{{"A", 0}, {"B", 100}}));
    EXPECT_EQ(entries("Calculate3:values"), (Entries{{"A", 0}, {"B", 0}}));
    auto list = [&](const char *port) { return *static_cast<ZelList_ZelText *>(slot(port)); };
    EXPECT_EQ(texts(list("AppendTexts10:texts")),
              (std::vector<std::string>{"float dometilty = ", "(none)", ";\n"}));
    EXPECT_EQ(texts(list("AppendTexts13:texts")), (std::vector<std::string>{"warped_", "(none)", ".png"}));
    EXPECT_EQ(texts(list("AppendTexts17:texts")),
              (std::vector<std::string>{"Secondary screen: ", "(none)", " x ", "(none)", ", ", "(none)", "dpi"}));
    EXPECT_EQ(texts(list("AppendTexts3:texts")).size(), 14u);
    EXPECT_EQ(texts(list("AppendTexts3:texts")).back(), "\n");
    // Only the length of the first text is checked.
    EXPECT_EQ(texts(list("MainShaderCode2:texts")).front().size(), 1775u) << "the helper shader text";

    // One list, held by the maker's output and by its consumer's input; no event anywhere.
    EXPECT_EQ(list("AppendTexts10:texts"), list("MakeList16:list"));
    // Two references: one for the output slot and one for the input slot.
    EXPECT_EQ(ZelHeap_getReferenceCount(list("AppendTexts10:texts")), 2);
    EXPECT_EQ(ZelHeap_getReferenceCount(dictionary("Calculate2:values").keys), 4)
        << "MakeList8:list, MakeDictionary2:keys, and the dictionary in MakeDictionary2 and in Calculate2";
    // Every port of these nodes must have its event flag clear after the pass.
    for (uint32_t node : {55u, 57u, 61u, 69u, 70u, 92u, 163u, 179u, 183u, 185u, 207u, 47u, 162u})
    {
        ZelNodeContext *context = zelGetNodeContext(state, node);
        for (uint32_t port = 0; port < TopFakes::top()->nodes[node].ports.size(); ++port)
            EXPECT_FALSE(zelGetPortContextEvent(zelGetNodeContextPortContext(context, port)))
                << TopFakes::top()->nodes[node].ports[port].identifier;
    }
}

TEST_F(TopComposition, SettingAPortLocksItsNodeAndRunsItsUpdate)
{
    setUpAndInit();
    struct Case
    {
        // The flags passed to the set function: lock, update, and telemetry.
        const char *port, *json;
        int lock, update, telemetry;
        std::vector<std::string> records;  // the observer's, event ids lettered
        std::vector<std::string> reports;  // the top's telemetry
    };
    const Case cases[] = {
        {"ChangeWindowTitle:title", "\"Control\"", 1, 1, 1,
         {"lock Top 50 #a", "unlock Top 50"},
         {"input Top ChangeWindowTitle:title event=0 data=1 summary=<code>Control</code>"}},
        {"MakeList20:2", "\"07\"", 1, 1, 1,
         {"lock Top 60 #a", "lock Top 61 #b", "unlock Top 61", "unlock Top 60"},
         {"output Top MakeList20:list event=0 data=0 summary=-",
          "input Top AppendTexts13:texts event=0 data=0 summary=-",
          "input Top MakeList20:2 event=0 data=1 summary=<code>07</code>"}},
        {"MakeList18:1", "3", 1, 1, 1,
         {"lock Top 68 #a", "lock Top 69 70 #b", "unlock Top 69", "unlock Top 70", "unlock Top 68"},
         {"output Top MakeList18:list event=0 data=0 summary=-",
          "input Top MakeDictionary2:values event=0 data=0 summary=-",
          "output Top MakeDictionary2:dictionary event=0 data=0 summary=-",
          "input Top Calculate2:values event=0 data=0 summary=-", "input Top MakeList18:1 event=0 data=1 summary=3"}},
        {"MakeDictionary2:keys", "[\"A\"]", 1, 1, 0,
         {"lock Top 69 #a", "lock Top 70 #b", "unlock Top 70", "unlock Top 69"},
         {"output Top MakeDictionary2:dictionary event=0 data=0 summary=-",
          "input Top Calculate2:values event=0 data=0 summary=-"}},
        {"MakeList2:1", "\"void mainImage() {}\"", 0, 1, 0,
         {"lock Top 55 #a", "unlock Top 55"},
         {"output Top MakeList2:list event=0 data=0 summary=-",
          "input Top AppendTexts2:texts event=0 data=0 summary=-"}},
        {"RenderLayersToWindow:layers", "", 1, 1, 0, {"lock Top 179 #a", "unlock Top 179"}, {}},
        {"ReceiveKeyboardButtons6:modifierKey", "\"none\"", 1, 1, 0,
         {"lock Top 1 #a", "update ReceiveKeyboardButtons6", "unlock Top 1"}, {}},
        {"KeyShiftNoshift9:Key", "\"Q\"", 1, 1, 0,
         {"lock Top 10 #a", "lock Top/KeyShiftNoshift9 0 1 #b", "lock Top/KeyShiftNoshift9 2 3 #c", "update inner",
          "unlock Top/KeyShiftNoshift9 2", "update inner", "unlock Top/KeyShiftNoshift9 3",
          "unlock Top/KeyShiftNoshift9 1", "unlock Top/KeyShiftNoshift9 0", "unlock Top 10"},
         {}},
        {"ChangeWindowSize:width", "640", 1, 0, 0, {"lock Top 52 #a", "unlock Top 52"}, {}},
        // Its pass claims nodes below it: all are claimed at once, in ascending order.
        {"MakeList21:1", "\"A\"", 1, 1, 0,
         {"lock Top 76 77 86 #a", "unlock Top 76", "unlock Top 77", "unlock Top 86"},
         {"output Top MakeList21:list event=0 data=0 summary=-", "input Top MakeDictionary3:keys event=0 data=0 summary=-",
          "output Top MakeDictionary3:dictionary event=0 data=0 summary=-",
          "input Top Calculate3:values event=0 data=0 summary=-"}},
        {"FireOnStart17:started", "1", 1, 1, 1, {}, {}},
        {"SaveData:done", "1", 1, 1, 1, {}, {}},
        {"NoSuchNode:port", "1", 1, 1, 1, {}, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.port);
        observer.clear();
        size_t before = telemetry.records().size();
        // The release-old and store-new flags are always 1 here.
        QuillanezAdiREx86_64__compositionSetPortValue(state, c.port, c.json, c.lock, c.update, c.telemetry, 1, 1);
        // named turns the fakes' pointers into node names, and lettered turns event ids into
        // letters, so records compare stably.
        EXPECT_EQ(lettered(named(observer.records())), c.records);
        auto all = telemetry.records();
        // Only this case's telemetry is kept, and of that only the top's reports, which drops the
        // reports of instance compositions.
        std::vector<std::string> reports(all.begin() + long(before), all.end());
        std::vector<std::string> top;
        for (const std::string &report : reports)
            if (report.find(" Top ") != std::string::npos)
                top.push_back(report);
        EXPECT_EQ(top, c.reports);
    }
    EXPECT_EQ(value("ChangeWindowTitle:title"), "\"Control\"");
    EXPECT_EQ(value("ChangeWindowSize:width"), "640");

    // Through the entry point, every flag is set.
    observer.clear();
    // The entry point takes no flags, and it runs the node's update, as the recorded update shows.
    zelSetInputPortValue("ReceiveKeyboardButtons2:key", "\"W\"");
    EXPECT_EQ(lettered(named(observer.records())),
              (std::vector<std::string>{"lock Top 88 #a", "update ReceiveKeyboardButtons2", "unlock Top 88"}));
    EXPECT_EQ(value("ReceiveKeyboardButtons2:key"), "\"W\"");
    // Ends init so the boxes are freed before TearDown checks the heap.
    zelInstanceFini();
}

TEST_F(TopComposition, ReadingLocksOnlyWhenAskedAndFiringHandsOnWhatTheSlotHolds)
{
    setUpAndInit();
    // A read with the lock flag claims the node once; without it, no claim.
    EXPECT_EQ(value("ChangeWindowTitle:title"), "\"Parameter control\"");
    EXPECT_EQ(value("ChangeWindowTitle:title", 0), "<code>Parameter control</code>");
    EXPECT_EQ(ZelTest_take(QuillanezAdiREx86_64__compositionGetPortValue(state, "Keyhamdler7:Maximum", 2, 0)), "20.0");
    // An event-only port has no value: it reads as null and, as the records show, claims nothing
    // even with the lock flag set.
    EXPECT_EQ(QuillanezAdiREx86_64__compositionGetPortValue(state, "RenderImageToWindow:refresh", 1, 1), nullptr);
    EXPECT_EQ(lettered(observer.records()), (std::vector<std::string>{"lock Top 50 #a", "unlock Top 50",
                                                                      "lock Top 50 #b", "unlock Top 50"}));
    // An image port: its summary, its in-process and its interprocess form (no image in both).
    auto image = [&](int form) {
        // Read without the lock flag, so the image reads add no records.
        char *text = QuillanezAdiREx86_64__compositionGetPortValue(state, "RenderImageToWindow:image", form, 0);
        return text ? ZelTest_take(text) : std::string("(none)");
    };
    EXPECT_EQ(image(0), "No image");
    EXPECT_EQ(image(1), "null");
    EXPECT_EQ(image(2), "null");

    // Firing: the trigger functions replaced by one that notes what it gets.
    static std::atomic<int> fired{0};
    static std::atomic<void *> handed{nullptr};
    fired = 0;
    auto portContext = [&](uint64_t node, uint64_t port) {
        return zelGetNodeContextPortContext(zelGetNodeContext(state, node), port);
    };
    // The real callbacks are saved so they can be put back before TearDown.
    const void *rendered = zelGetPortContextTriggerFunction(portContext(0, 3));
    const void *pressed = zelGetPortContextTriggerFunction(portContext(1, 5));
    // The window's trigger carries rendered layers, so its replacement takes a ZelRenderedLayers
    // argument.
    zelSetPortContextTriggerFunction(portContext(0, 3), reinterpret_cast<const void *>(+[](ZelRenderedLayers layers) {
                                         handed = layers;
                                         ++fired;
                                     }));
    zelSetPortContextTriggerFunction(portContext(1, 5), reinterpret_cast<const void *>(+[] { ++fired; }));
    void *sentinel = &fired, *held = nullptr;
    memcpy(&held, zelGetPortContextData(portContext(0, 3)), sizeof held);  // put back below
    // A sentinel pointer is put in the slot so the test can see that firing hands on the slot's
    // raw content.
    memcpy(zelGetPortContextData(portContext(0, 3)), &sentinel, sizeof sentinel);
    struct Case
    {
        const char *port;
        int fired;
        std::vector<std::string> records;
    };
    // Only the exact name of a trigger port fires: a data port, a name in the wrong case, or an
    // unknown node fires nothing. Of the two that fire, only the window's trigger claims its node.
    const Case cases[] = {
        {"RenderImageToWindow:updatedWindow", 1, {"lock Top 0 #a", "unlock Top 0"}},
        {"ReceiveKeyboardButtons6:pressed", 1, {}},
        {"RenderImageToWindow:image", 0, {}},
        {"receivekeyboardbuttons6:pressed", 0, {}},
        {"NoSuchNode:pressed", 0, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.port);
        observer.clear();
        fired = 0;
        QuillanezAdiREx86_64__compositionFireTriggerPortEvent(state, c.port);
        EXPECT_EQ(fired.load(), c.fired);
        EXPECT_EQ(lettered(observer.records()), c.records);
    }
    // The slot's raw word was passed on as it was, with no retain.
    EXPECT_EQ(handed.load(), sentinel) << "the value the slot held, not retained";
    // The real value goes back first, so clean-up releases what the slot really owned.
    memcpy(zelGetPortContextData(portContext(0, 3)), &held, sizeof held);
    zelSetPortContextTriggerFunction(portContext(0, 3), rendered);
    zelSetPortContextTriggerFunction(portContext(1, 5), pressed);

    // The published-port interface reports none.
    EXPECT_FALSE(zelShouldShowSplashWindow());
    EXPECT_EQ(getPublishedInputPortCount(), 0u);
    EXPECT_EQ(getPublishedInputPortNames()[0], nullptr);
    // The name list is the same pointer on every call.
    EXPECT_EQ(getPublishedInputPortNames(), getPublishedInputPortNames());
    EXPECT_EQ(getPublishedOutputPortDetails()[0], nullptr);
    EXPECT_EQ(getPublishedInputPortValue("anything", 1), nullptr);
    zelInstanceFini();
}

TEST_F(TopComposition, TheRuntimeSetsUpStartsStopsAndEndsItThroughTheEntryPoints)
{
    ZelCompositionEntryPoints entry;
    // The runtime calls these itself, so each one makes a temporary state of the top just to learn
    // the node names.
    entry.setup = [] {
        zelSetup();
        void *top = zelCreateCompositionState(zelRuntimeState, "Top");
        TopFakes::learnNames(top);
        zelFreeCompositionState(top);
    };
    entry.cleanup = zelCleanup;
    entry.instanceInit = [] {
        zelInstanceInit();
        void *top = zelCreateCompositionState(zelRuntimeState, "Top");
        TopFakes::learnNames(top);
        zelFreeCompositionState(top);
    };
    entry.instanceFini = zelInstanceFini;
    entry.instanceTriggerStart = zelInstanceTriggerStart;
    entry.instanceTriggerStop = zelInstanceTriggerStop;
    runtime->setCompositionEntryPoints(entry);
    runtime->startComposition();
    // Start-up triggers fire once each at start, so 24 finished events mean start-up is done.
    ASSERT_TRUE(waitFor([&] { return finishedEvents() >= 24; })) << "the 24 start-up triggers fire once";
    runtime->stopCompositionAsOrderedByComposition();
    ASSERT_TRUE(waitFor([&] { return runtime->isStopped(); }));
    EXPECT_FALSE(runtime->hasStartFailed());
    // Still 24 after the stop: nothing fired again.
    EXPECT_EQ(finishedEvents(), 24u);

    const std::vector<std::string> records = named(observer.records());
    // The top's stateful nodes, in the module's own order.
    const std::vector<std::string> order = [] {
        std::vector<std::string> nodes;
        for (uint32_t n : TopFakes::top()->stateful)
            nodes.push_back(TopFakes::top()->nodes[n].identifier);
        return nodes;
    }();
    // Keeps records ending in " 1" and cuts out the node: for "added Top X 1" with kind "added",
    // the node starts at 5 + 5 = 10 and is 13 - 5 - 7 = 1 character long, giving "X".
    auto asked = [&](const char *kind) {
        std::vector<std::string> nodes;
        for (const std::string &record : startingWith(records, std::string(kind) + " Top "))
            if (record.size() > 2 && record.compare(record.size() - 2, 2, " 1") == 0)
                nodes.push_back(record.substr(strlen(kind) + 5, record.size() - strlen(kind) - 7));
        return nodes;
    };
    EXPECT_EQ(asked("added"), order) << "init visits the 87 stateful nodes in order";
    EXPECT_EQ(asked("removed"), order) << "fini visits them in the same order";

    // Claims of all 220 nodes: one at start, two in the composition's stop (and the runtime's
    // own after it).
    std::vector<size_t> allClaims;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].rfind(allNodesLock() + " #", 0) == 0)
            allClaims.push_back(i);
    // Four in all: one at start, two in the composition's stop, and the runtime's own after it.
    ASSERT_EQ(allClaims.size(), 4u);

    // What runs inside a claim until node 0 is let go: the class starts (stops) and the
    // instances' own claims of their inner nodes.
    auto reached = [&](size_t claim, const char *classVerb) {
        std::vector<std::string> nodes;
        for (size_t i = claim + 1; i < records.size() && records[i] != "unlock Top 0"; ++i)
        {
            const std::string &record = records[i];
            if (record.rfind(std::string(classVerb) + " ", 0) == 0 && record != std::string(classVerb) + " inner")
                nodes.push_back(record.substr(strlen(classVerb) + 1));
            else if (record.rfind("lock Top/", 0) == 0)
                nodes.push_back(record.substr(9, record.find(' ', 9) - 9));
        }
        return nodes;
    };
    std::vector<std::string> started, stopped;
    // An instance node is always started and stopped; a class node only when its adapter has a
    // start or stop function.
    for (const std::string &node : order)
    {
        const auto &n = TopFakes::top()->nodes[TopFakes::top()->nodeByIdentifier.at(node)];
        const ZelNodeClassAdapter *adapter = n.child ? nullptr : ZelNodeClass_find(n.className.c_str());
        if (n.child || adapter->triggerStart)
            started.push_back(node);
        if (n.child || adapter->triggerStop)
            stopped.push_back(node);
    }
    ASSERT_EQ(started.size(), 66u);
    ASSERT_EQ(stopped.size(), 42u);
    EXPECT_EQ(reached(allClaims[0], "start"), started);
    EXPECT_EQ(reached(allClaims[1], "stop"), stopped);
    // Class nodes finish their own boxes; the rest are boxes inside instances.
    EXPECT_EQ(startingWith(records, "fini ").size() - startingWith(records, "fini inner").size(), 39u);
    EXPECT_EQ(startingWith(records, "fini inner").size(), 30u) << "the two buttons of each key detector";
}

TEST_F(TopComposition, AKeyPressedDuringTheStopHoldsTheStopUntilItsWorkerHasLetGo)
{
    // A local sink; it is swapped back before the test returns, because TearDown runs after it
    // goes out of scope.
    SlowPressSink slow;
    runtime->setTelemetrySink(&slow);
    setUpAndInit();
    // Start and stop are called directly, here on the test thread, not by the runtime.
    zelInstanceTriggerStart(nullptr);
    ASSERT_TRUE(waitFor([&] { return startingWith(slow.records(), "event Top ").size() >= 24; }));
    observer.clear();

    TopFakes::notes().pressDuringStop = true;  // every button's key comes while the stop holds all nodes
    // Each button fake fires the trigger it saved at start while its stop runs, so every press
    // queues a worker while the stop holds all nodes.
    zelInstanceTriggerStop(nullptr);
    const std::vector<std::string> records = named(observer.records());
    std::vector<size_t> allClaims;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].rfind(allNodesLock() + " #", 0) == 0)
            allClaims.push_back(i);
    // Two all-node claims inside the stop; the workers' claims must fall between them.
    ASSERT_EQ(allClaims.size(), 2u);
    for (int node : {1, 2, 3, 4, 8, 9, 40, 43, 44, 88})
    {
        SCOPED_TRACE(node);
        const std::string release = "unlock Top " + std::to_string(node);
        // records.size() means not found yet, so a claim or release that never happens fails both
        // comparisons.
        size_t claimed = records.size(), released = records.size();
        // Finds the first claim of the node after the stop's first all-node claim, then the first
        // release of that node after it.
        for (size_t i = allClaims[0] + 1; i < records.size(); ++i)
        {
            if (claimed == records.size() && claimsNode(records[i], node))
                claimed = i;
            else if (claimed < i && records[i] == release)
            {
                released = i;
                break;
            }
        }
        EXPECT_LT(claimed, released) << "the worker claimed its node after the stop let go of all";
        EXPECT_LT(released, allClaims[1]) << "the stop's last claim waited for the worker";
    }
    // One slow press report: that worker finished before the stop returned.
    EXPECT_EQ(startingWith(slow.records(), "output Top ReceiveKeyboardButtons2:pressed").size(), 1u)
        << "the worker had run when the stop returned";
    runtime->setTelemetrySink(&telemetry);
    zelInstanceFini();
}

TEST_F(TopComposition, NodesThatInitSkippedAreNeitherStartedNorStopped)
{
    zelSetup();
    setUp = true;
    TopFakes::learnNames(state);
    json_object *json = nullptr;
    // The node is reported as being added or replaced.
    ASSERT_EQ(zelIsNodeBeingAddedOrReplaced(state, "ReceiveKeyboardButtons2", &json), 1);  // so init is told no
    ASSERT_EQ(zelIsNodeBeingAddedOrReplaced(state, "KeyShiftNoshift4", &json), 1);
    zelInstanceInit();
    TopFakes::learnNames(state);
    // Init skipped this node, so it has no box.
    EXPECT_EQ(zelGetNodeContextInstanceData(zelGetNodeContext(state, 88)), nullptr);
    observer.clear();
    zelInstanceTriggerStart(nullptr);
    ASSERT_TRUE(waitFor([&] { return finishedEvents() >= 24; }));
    // The node has no box, so setting its input runs no update.
    zelSetInputPortValue("ReceiveKeyboardButtons2:modifierKey", "\"none\"");
    zelInstanceTriggerStop(nullptr);
    zelInstanceFini();
    const std::vector<std::string> records = named(observer.records());
    // The other key buttons still start and stop; the skipped one does neither.
    EXPECT_EQ(startingWith(records, "start ReceiveKeyboardButtons").size(), 9u);
    EXPECT_EQ(startingWith(records, "stop ReceiveKeyboardButtons").size(), 9u);
    EXPECT_EQ(startingWith(records, "update ReceiveKeyboardButtons2").size(), 0u);
    EXPECT_EQ(startingWith(records, "lock Top/KeyShiftNoshift4 ").size(), 0u) << "the skipped instance";
    // Another key detector is claimed once at start and once at stop; the skipped one never is.
    EXPECT_EQ(startingWith(records, "lock Top/KeyShiftNoshift9 ").size(), 2u) << "start and stop of another";
}

TEST_F(TopComposition, SlotsStartZeroedSoAReleaseBeforeTheFirstStoreReleasesNothing)
{
    // A composition of one node made by the top's context function for MakeTextLayer (a font
    // record among its slots), whose first values are never stored: clean-up releases slots
    // as they were made.
    const auto &node = TopFakes::top()->nodes[209];
    void *zeroed = zelCreateCompositionState(runtime, "Zeroed");
    // The context function always hands out the top's context for node 209, and the set function
    // does nothing, so no port value is ever stored.
    zelAddNodeMetadata(
        zeroed, node.identifier.c_str(),
        [](uint64_t) { return QuillanezAdiREx86_64__compositionCreateContextForNode(209); },
        [](void *, const char *, const char *, int, int, int, int, int) {},
        QuillanezAdiREx86_64__compositionGetPortValue, QuillanezAdiREx86_64__compositionFireTriggerPortEvent,
        QuillanezAdiREx86_64__compositionReleasePortData);
    for (const auto &port : node.ports)
        zelAddPortMetadata(zeroed, port.identifier.c_str(), port.name.c_str(), port.typeIndex, port.initial.c_str());
    // The context is made, and its slots checked, before any value could be written into them.
    zelInitContextForTopLevelComposition(zeroed, true, 0);
    for (const auto &port : node.ports)
    {
        // Untyped ports have no slot to check.
        if (!port.type)
            continue;
        auto *slot = static_cast<const unsigned char *>(zelGetDataForPort(zeroed, port.identifier.c_str()));
        ASSERT_NE(slot, nullptr) << port.identifier;
        // Every byte of a typed slot must be zero, so releasing it before any store releases
        // nothing.
        EXPECT_TRUE(std::all_of(slot, slot + port.type->slotSize, [](unsigned char b) { return b == 0; }))
            << port.identifier;
    }
    // Fini releases the slots as they were made, which must leave TearDown's heap count unchanged.
    zelFiniContextForTopLevelComposition(zeroed);
    zelFreeCompositionState(zeroed);
}

namespace {

/// The composition-level functions of a test module registered into `*module`, with
/// `createContext` for its node contexts.
template <const ZelCompositionModule **module>
ZelCompositionModuleFunctions testModuleFunctions(ZelNodeContext *(*createContext)(uint64_t))
{
    // The module pointer is a template argument, so captureless lambdas, which become plain
    // function pointers, can still reach the registered module.
    return {
        createContext,
        [](void *state, const char *port, const char *json, int a, int b, int c, int d, int e) {
            ZelCompositionEngine::setPortValue(*module, state, port, json, a, b, c, d, e);
        },
        [](void *state, const char *port, int form, int lock) {
            return ZelCompositionEngine::getPortValue(*module, state, port, form, lock);
        },
        [](void *state, const char *port) { ZelCompositionEngine::fireTriggerPortEvent(*module, state, port); },
        [](void *address, uint64_t type) { ZelCompositionEngine::releasePortData(*module, address, type); },
    };
}

// Filled by each test's registration and read by its context and port functions.
const ZelCompositionModule *noContextModule = nullptr;
const ZelCompositionModule *integerTriggerModule = nullptr;

}  // namespace

TEST(TopCompositionSetUp, AContextTheRuntimeDidNotMakeFailsTheSetUpWithAMessage)
{
    // A top graph whose context function makes nothing for node B.
    const ZelCompositionModule *&module = noContextModule;
    // Returns no context for node 1, B, and a real one for every other node.
    ZelCompositionModuleFunctions functions = testModuleFunctions<&noContextModule>([](uint64_t node) {
        return node == 1 ? nullptr : ZelCompositionEngine::createContextForNode(noContextModule, node);
    });
    // Type 0 is ZelInteger and type 1 is event; B's input n is an integer with initial value 2,
    // and A's trigger go carries events only.
    module = ZelCompositionEngine::registerModule("test_no_context", R"({
      "module": "test_no_context", "kind": "top", "title": "T", "types": ["ZelInteger", "event"],
      "nodes": [{"id": "A", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["go", "trigger", 1]]},
                {"id": "B", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["n", "in", 0, "2"]]}],
      "cables": [], "triggers": [{"port": "A:go", "threads": [1, 1], "lock": [0], "chains": []}]})",
                                                   functions);
    ASSERT_NE(module, nullptr);
    ZelRuntimeState runtime;
    void *state = zelCreateCompositionState(&runtime, "Top");
    ZelLogCapture log;
    EXPECT_FALSE(ZelCompositionEngine::setUp(module, state));
    EXPECT_TRUE(log.contains("\"Top\" can't be set up: node 1 (\"B\") has no context."));
    // A null module fails too, with its own message.
    EXPECT_FALSE(ZelCompositionEngine::setUp(nullptr, state));
    EXPECT_TRUE(log.contains("There is no composition to set up."));
    // The context is finished and the state freed even though set-up failed.
    zelFiniContextForTopLevelComposition(state);
    zelFreeCompositionState(state);
}

// A node class calls its data trigger as a function of the trigger's own type, so the engine
// hands out callbacks of that type only; a trigger of a type it makes none for is refused.
TEST(TopCompositionSetUp, ATriggerCarryingATypeWithNoCallbacksFailsTheSetUpWithAMessage)
{
    const ZelCompositionModule *&module = integerTriggerModule;
    ZelCompositionModuleFunctions functions = testModuleFunctions<&integerTriggerModule>(
        [](uint64_t node) { return ZelCompositionEngine::createContextForNode(integerTriggerModule, node); });
    // Here go is of type 0, ZelInteger, a type no trigger callback is made for, so set-up must
    // refuse it.
    module = ZelCompositionEngine::registerModule("test_integer_trigger", R"({
      "module": "test_integer_trigger", "kind": "top", "title": "T", "types": ["ZelInteger", "event"],
      "nodes": [{"id": "A", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["go", "trigger", 0]]}],
      "cables": [], "triggers": [{"port": "A:go", "threads": [1, 1], "lock": [0], "chains": []}]})",
                                                   functions);
    ASSERT_NE(module, nullptr);
    ZelRuntimeState runtime;
    void *state = zelCreateCompositionState(&runtime, "Top");
    ZelLogCapture log;
    EXPECT_FALSE(ZelCompositionEngine::setUp(module, state));
    EXPECT_TRUE(log.contains("Error: The trigger \"A:go\" of \"test_integer_trigger\" carries ZelInteger, which no "
                             "trigger callback is made for."));
    // Cleaned up as in the previous test, after the refused set-up.
    zelFiniContextForTopLevelComposition(state);
    zelFreeCompositionState(state);
}
