// The node-class contract: exported names, declarations, module details and the event rule.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "node/ZelNodeClass.h"

namespace {

// A node class and the exact set of entry functions it must export; any function not listed must
// be absent.
struct ExpectedClass
{
    const char *name;
    std::vector<const char *> functions;
};

// Stateless classes export only nodeEvent.
const std::vector<const char *> event = {"nodeEvent"};
// Instance classes that have init and event but no fini.
const std::vector<const char *> counter = {"nodeInstanceInit", "nodeInstanceEvent"};

/// Every class of this library with the functions the compositions call, by the names they
/// call them.
const ExpectedClass expectedClasses[] = {
    {"zel.list.count.ZelText", event},
    {"zel.list.get.ZelText", event},
    {"zel.list.make.1.ZelText", event},
    {"zel.list.make.2.ZelText", event},
    {"zel.list.make.3.ZelText", event},
    {"zel.list.make.7.ZelText", event},
    {"zel.list.make.14.ZelText", event},
    {"zel.list.make.15.ZelText", event},
    {"zel.list.make.1.ZelReal", event},
    {"zel.list.make.2.ZelReal", event},
    {"zel.list.make.2.ZelLayer", event},
    {"zel.list.make.25.ZelLayer", event},
    {"zel.type.text.real", event},
    {"zel.type.integer.real", event},
    {"zel.type.data.text", event},
    {"zel.type.text.data", event},
    {"zel.text.split.ZelText", event},
    {"zel.text.append", event},
    {"zel.text.format.number", event},
    {"zel.data.share.ZelReal", event},
    {"zel.data.share.ZelPoint2d", event},
    {"zel.data.summarize.ZelInteger", event},
    {"zel.data.summarize.ZelReal", event},
    {"zel.data.fetch", event},
    {"zel.data.save", event},
    {"zel.select.in.2.ZelText", event},
    {"zel.select.out.2.ZelText", event},
    {"zel.select.out.2.ZelImage", event},
    {"zel.image.make.shadertoy2", {"nodeInstanceInit", "nodeInstanceEvent", "nodeInstanceFini"}},
    {"zel.image.rotate", {"nodeInstanceInit", "nodeInstanceEvent", "nodeInstanceFini"}},
    {"zel.image.render.window2",
     {"nodeInstanceInit", "nodeInstanceEvent", "nodeInstanceFini", "nodeInstanceTriggerStart",
      "nodeInstanceTriggerStop"}},
    {"zel.image.save", event},
    {"zel.layer.make.text2", counter},
    {"zel.layer.combine", counter},
    {"zel.layer.render.window2",
     {"nodeInstanceInit", "nodeInstanceEvent", "nodeInstanceFini", "nodeInstanceTriggerStart",
      "nodeInstanceTriggerStop"}},
    {"zel.image.fetch", event},
    {"zel.window.title2", event},
    {"zel.window.fullscreen2", event},
    {"zel.window.size2", event},
    {"zel.window.aspectRatio2", event},
    {"zel.window.level", event},
    {"zel.screen.get", event},
    {"zel.dictionary.make.ZelText.ZelReal", event},
    {"zel.event.allowFirst", {"nodeInstanceInit", "nodeInstanceEvent", "nodeInstanceFini"}},
    {"zel.event.fireOnStart",
     {"nodeInstanceInit", "nodeInstanceEvent", "nodeInstanceFini", "nodeInstanceTriggerStart"}},
    {"zel.event.spinOffEvent2", event},
    {"zel.app.stopComposition", event},
    {"zel.file.list", event},
    {"zel.keyboard.button2",
     {"nodeInstanceInit", "nodeInstanceEvent", "nodeInstanceFini", "nodeInstanceTriggerStart",
      "nodeInstanceTriggerUpdate", "nodeInstanceTriggerStop"}},
    {"zel.math.count.ZelInteger", counter},
    {"zel.math.count.ZelReal", counter},
    {"zel.math.countWithinRange.ZelInteger", counter},
    {"zel.math.countWithinRange.ZelReal", counter},
    {"zel.math.round", event},
    {"zel.math.calculate", event},
    {"zel.in.1.Key.ZelKey", event},
    {"zel.in.5.Position.Initialvalue.Title.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelInteger.ZelInteger",
     event},
    {"zel.in.7.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelReal."
     "ZelReal.ZelReal.ZelReal",
     event},
    {"zel.in.8.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.Scale.ZelPoint2d.ZelReal.ZelText."
     "ZelReal.ZelReal.ZelReal.ZelReal.ZelReal",
     event},
    {"zel.out.2.Increment.Decrement.event.event", event},
    {"zel.out.2.Text.Layer.ZelText.ZelLayer", event},
};

// The index of each name is its bit in a declaration's functions mask, so this order must match
// that mask.
const char *const allFunctions[] = {"nodeEvent",
                                    "nodeInstanceInit",
                                    "nodeInstanceEvent",
                                    "nodeInstanceFini",
                                    "nodeInstanceTriggerStart",
                                    "nodeInstanceTriggerUpdate",
                                    "nodeInstanceTriggerStop"};

// rfind with position 0 matches only at the start, so this is a prefix test. Generated classes
// carry empty details, "{}".
bool isGenerated(const std::string &name)
{
    return name.rfind("zel.list.make.", 0) == 0 || name.rfind("zel.in.", 0) == 0 || name.rfind("zel.out.", 0) == 0;
}

}  // namespace

TEST(NodeClass, EveryClassExportsItsFunctionsAndDetailsByName)
{
    for (const ExpectedClass &expected : expectedClasses)
    {
        SCOPED_TRACE(expected.name);
        // Exported names are this symbol, then "__", then the function or the details name.
        std::string symbol = ZelNodeClassDeclaration_getSymbol(expected.name);
        const ZelNodeClassDeclaration *declared = ZelNodeClassDeclaration_find(expected.name);
        ASSERT_NE(declared, nullptr);

        // Exactly the functions the class has are there, and the declaration says the same.
        for (uint32_t bit = 0; bit < std::size(allFunctions); ++bit)
        {
            bool wanted = std::find_if(expected.functions.begin(), expected.functions.end(), [&](const char *f) {
                              return strcmp(f, allFunctions[bit]) == 0;
                          }) != expected.functions.end();
            std::string name = symbol + "__" + allFunctions[bit];
            // RTLD_DEFAULT searches the global symbol scope, so the entry points must be exported
            // dynamically as well as linked in.
            EXPECT_EQ(dlsym(RTLD_DEFAULT, name.c_str()) != nullptr, wanted) << name;
            EXPECT_EQ((declared->functions & (1u << bit)) != 0, wanted) << name;
        }

        // The details symbol is a pointer to the string pointer, and the declaration must hold
        // that same address.
        auto *details = static_cast<const char *const *>(dlsym(RTLD_DEFAULT, (symbol + "__moduleDetails").c_str()));
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details, declared->moduleDetails);
        json_object *js = ZelModuleDetails_parse(*details);
        ASSERT_NE(js, nullptr) << *details;
        if (isGenerated(expected.name))
            EXPECT_STREQ(*details, "{}");
        else
        {
            json_object *version = nullptr, *title = nullptr;
            EXPECT_TRUE(json_object_object_get_ex(js, "title", &title));
            // The version must have exactly three numeric parts, such as 1.0.0.
            ASSERT_TRUE(json_object_object_get_ex(js, "version", &version));
            EXPECT_TRUE(std::regex_match(json_object_get_string(version), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
        }
        json_object_put(js);
    }
    // The URL fetch module declares details although it is not among the node classes in the
    // table.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "ZelUrlFetch__moduleDetails"), nullptr);
    // The subcompositions, linked in beside the library, declare themselves too.
    std::vector<const ZelNodeClassDeclaration *> all = ZelNodeClassDeclaration_getAll();
    // Classes with other prefixes are left out of this count, so it compares only the "zel."
    // classes against the table.
    EXPECT_EQ(size_t(std::count_if(all.begin(), all.end(),
                                   [](const ZelNodeClassDeclaration *c) { return strncmp(c->name, "zel.", 4) == 0; })),
              std::size(expectedClasses));
}

TEST(NodeClass, DeclarationsKeepPortsInOrderWithTheirBlocking)
{
    const ZelNodeClassDeclaration *save = ZelNodeClassDeclaration_find("zel.data.save");
    ASSERT_NE(save, nullptr);
    // The order is inputs first, then the output event.
    ASSERT_EQ(save->portCount, 4u);
    const char *names[] = {"url", "saveData", "overwriteUrl", "done"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_STREQ(save->ports[i].name, names[i]);
    // Only the saveData input is checked for the flag that passes its event on.
    EXPECT_EQ(save->ports[1].flags & ZelNodePort_eventPassed, ZelNodePort_eventPassed);
    EXPECT_EQ(save->ports[3].kind, ZelNodePortKind::OutputEvent);

    const ZelNodeClassDeclaration *allowFirst = ZelNodeClassDeclaration_find("zel.event.allowFirst");
    ASSERT_NE(allowFirst, nullptr);
    EXPECT_EQ(ZelNodeClassDeclaration_findPort(allowFirst, "event")->eventBlocking, ZelNodeEventBlocking::Door);
    EXPECT_EQ(ZelNodeClassDeclaration_findPort(allowFirst, "reset")->eventBlocking, ZelNodeEventBlocking::Wall);
    // Looking up an unknown port name gives null.
    EXPECT_EQ(ZelNodeClassDeclaration_findPort(allowFirst, "missing"), nullptr);

    const ZelNodeClassDeclaration *count = ZelNodeClassDeclaration_find("zel.math.countWithinRange.ZelReal");
    ASSERT_NE(count, nullptr);
    // setCount's value is handed to the instance at init.
    EXPECT_EQ(ZelNodeClassDeclaration_findPort(count, "setCount")->flags & ZelNodePort_passedToInit,
              ZelNodePort_passedToInit);

    const ZelNodeClassDeclaration *maker = ZelNodeClassDeclaration_find("zel.list.make.15.ZelText");
    ASSERT_NE(maker, nullptr);
    // Fifteen inputs named "1" to "15", then one list output: 16 ports in all.
    ASSERT_EQ(maker->portCount, 16u);
    EXPECT_STREQ(maker->ports[14].name, "15");
    EXPECT_STREQ(maker->ports[15].type, "ZelList_ZelText");

    // Published inputs: every input first, then every output.
    const ZelNodeClassDeclaration *in = ZelNodeClassDeclaration_find(
        "zel.in.5.Position.Initialvalue.Title.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelInteger.ZelInteger");
    ASSERT_NE(in, nullptr);
    // Five inputs, then one output per input named with an Out suffix: 10 ports, so the inputs end
    // at index 4 and the outputs start at 5.
    ASSERT_EQ(in->portCount, 10u);
    EXPECT_STREQ(in->ports[4].name, "Decrement");
    EXPECT_STREQ(in->ports[5].name, "PositionOut");
    EXPECT_EQ(in->ports[0].eventBlocking, ZelNodeEventBlocking::Door);
    // Each event names its data, an input's as a door.
    for (size_t i = 0; i < in->portCount; ++i)
    {
        std::string data = in->ports[i].name;
        // A missing eventDetails compares as an empty string, so it fails here. The first five
        // ports are inputs and carry the door rule.
        EXPECT_EQ(std::string(in->ports[i].eventDetails ? in->ports[i].eventDetails : ""),
                  i < 5 ? "{\"data\":\"" + data + "\",\"eventBlocking\":\"door\"}" : "{\"data\":\"" + data + "\"}")
            << data;
    }
    const ZelNodeClassDeclaration *key = ZelNodeClassDeclaration_find("zel.in.1.Key.ZelKey");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->portCount, 2u);
    EXPECT_STREQ(key->ports[0].eventDetails, "{\"data\":\"Key\",\"eventBlocking\":\"door\"}");
    EXPECT_STREQ(key->ports[1].eventDetails, "{\"data\":\"KeyOut\"}");

    // Published outputs: data inputs with their events, without blocking, then gather.
    const ZelNodeClassDeclaration *out = ZelNodeClassDeclaration_find("zel.out.2.Text.Layer.ZelText.ZelLayer");
    ASSERT_NE(out, nullptr);
    // Two data inputs, then the gather event; gather's type is not checked.
    ASSERT_EQ(out->portCount, 3u);
    const char *outNames[] = {"Text", "Layer", "gather"};
    const char *outTypes[] = {"ZelText", "ZelLayer", nullptr};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(out->ports[i].name, outNames[i]);
        EXPECT_EQ(out->ports[i].kind, i < 2 ? ZelNodePortKind::InputData : ZelNodePortKind::InputEvent) << i;
        if (outTypes[i])
        {
            EXPECT_STREQ(out->ports[i].type, outTypes[i]);
        }
        // Every port here is expected to be non-blocking with empty details.
        EXPECT_EQ(out->ports[i].eventBlocking, ZelNodeEventBlocking::NonBlocking) << i;
        EXPECT_STREQ(out->ports[i].details, "{}") << i;
    }
    EXPECT_EQ(out->ports[0].flags & ZelNodePort_eventPassed, ZelNodePort_eventPassed);
    EXPECT_EQ(out->ports[1].flags & ZelNodePort_eventPassed, ZelNodePort_eventPassed);
}

TEST(NodeClass, ModuleDetailsReaderAcceptsTrailingCommas)
{
    struct Case
    {
        const char *text;
        bool parses;
    } cases[] = {
        {"{ \"title\": \"A\", \"keywords\": [ \"string\", ], \"version\": \"1.0.0\", }", true},
        {"{ \"node\": { \"exampleCompositions\": [ ], }, }", true},
        {"{ \"title\": \"a, ]\" }", true},  // a comma inside a string stays
        {"{}", true},
        {"{ \"a\": 1 } trailing", false},
        {"[ 1, ]", false},  // not an object
        {"{ \"a\": , }", false},
        {"", false},
    };
    // Each case tests only whether a parse comes back.
    for (const Case &c : cases)
    {
        json_object *js = ZelModuleDetails_parse(c.text);
        EXPECT_EQ(js != nullptr, c.parses) << c.text;
        json_object_put(js);
    }
    // The comma before the closing brace is dropped while the comma and bracket inside the string
    // stay.
    json_object *js = ZelModuleDetails_parse("{ \"title\": \"a, ]\", }");
    json_object *title = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(js, "title", &title));
    EXPECT_STREQ(json_object_get_string(title), "a, ]");
    json_object_put(js);
    // A null text gives a null result rather than a parse.
    EXPECT_EQ(ZelModuleDetails_parse(nullptr), nullptr);
}

TEST(NodeClass, EventRule)
{
    // zel.select.in.2.ZelText: which non-blocking, option1 and option2 doors.
    const ZelNodeClassDeclaration *select = ZelNodeClassDeclaration_find("zel.select.in.2.ZelText");
    ASSERT_NE(select, nullptr);
    struct Case
    {
        bool refresh, which, option1, option2, classFlag, carries;
    } cases[] = {
        {true, false, false, false, false, true},  // refresh fires every output
        {false, true, false, false, false, true},  // a non-blocking input fires every output
        {false, false, true, false, true, true},   // doors only: the class decides
        {false, false, true, false, false, false}, {false, false, false, false, true, false},  // no event at all
    };
    for (const Case &c : cases)
    {
        // One flag per port in declaration order; the last entry, for the output, stays false.
        bool inputs[] = {c.which, c.option1, c.option2, false};
        // Arguments are the declaration, whether the node was refreshed, the inputs that got
        // events, and the class's own decision.
        EXPECT_EQ(ZelNodeClassDeclaration_outputCarriesEvent(select, c.refresh, inputs, c.classFlag), c.carries);
    }

    // A wall alone lets nothing through, whatever the class says; with a door the class decides.
    const ZelNodeClassDeclaration *allowFirst = ZelNodeClassDeclaration_find("zel.event.allowFirst");
    // Ports in order: event, a door; reset, a wall; then the output.
    bool resetOnly[] = {false, true, false};
    // The wall blocks even though the class says yes.
    EXPECT_FALSE(ZelNodeClassDeclaration_outputCarriesEvent(allowFirst, false, resetOnly, true));
    bool both[] = {true, true, false};
    // With the door also hit, the class's yes carries through.
    EXPECT_TRUE(ZelNodeClassDeclaration_outputCarriesEvent(allowFirst, false, both, true));
}
