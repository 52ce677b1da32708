// The subcompositions as node classes: the published ports they declare, with the details of
// each value and event, against their graphs and the instance nodes of the graphs that use them.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstring>
#include <string>

#include "ZelTestSupport.h"
#include "composition/engine/ZelCompositionGraph.h"
#include "node/ZelNodeClass.h"

using namespace ZelCompositionEngineDetail;

namespace {

// The four subcompositions checked as node classes; each key must name both a registered module
// and a class declaration.
const char *const subcompositions[] = {"key_shift_noshift", "keyhamdler", "keyhamdler_int", "keyhamdler_1minus1"};
// Every module whose graph may hold instance nodes of a subcomposition: the top and the four
// subcompositions, all scanned for nodes of each tested class.
const char *const allModules[] = {"QuillanezAdiREx86_64", "key_shift_noshift", "keyhamdler", "keyhamdler_int",
                                  "keyhamdler_1minus1"};

/// The member of a details text, as JSON text ("" when absent); fails the test for a text that is
/// not a JSON object.
std::string member(const char *details, const char *key)
{
    // A null details pointer leaves js null, which json_object_is_type rejects for an object, so
    // absent details fail the expectation instead of being parsed.
    json_object *js = details ? json_tokener_parse(details) : nullptr;
    EXPECT_TRUE(json_object_is_type(js, json_type_object)) << (details ? details : "(none)");
    json_object *value = nullptr;
    // Plain output without slash escaping, so a member compares byte for byte with the expected
    // text: the integer default -60 comes back as -60, and a string default comes back quoted with
    // its inner quotes escaped.
    const int flags = JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE;
    // An absent key gives "", so a row whose expected default is "" asserts that the port declares
    // no default at all.
    std::string text = json_object_object_get_ex(js, key, &value) ? json_object_to_json_string_ext(value, flags) : "";
    // The member text is copied into the std::string before this put frees the parse tree, because
    // json_object_to_json_string_ext returns a buffer owned by that tree.
    json_object_put(js);
    return text;
}

}  // namespace

// Published inputs come first in the declaration, then published outputs, each in graph order;
// instance nodes in every module must agree with the class on which inputs are doors.
TEST(SubcompositionClass, PublishedPortsAreDeclaredAsTheGraphsHaveThem)
{
    for (const char *key : subcompositions)
    {
        SCOPED_TRACE(key);
        const ZelCompositionModule *module = ZelCompositionEngine::module(key);
        ASSERT_NE(module, nullptr);
        const ZelNodeClassDeclaration *declared = ZelNodeClassDeclaration_find(key);
        ASSERT_NE(declared, nullptr);
        // The declaration must carry exactly the details text that the engine builds from the
        // module.
        EXPECT_STREQ(*declared->moduleDetails, ZelCompositionEngine::moduleDetails(module));

        // Port i maps to publishedInputs[i] while i < inputs, else to publishedOutputs[i -
        // inputs]; with 7 inputs and 1 output, declared port 7 is output 0.
        const size_t inputs = module->publishedInputs.size(), outputs = module->publishedOutputs.size();
        ASSERT_EQ(declared->portCount, inputs + outputs);
        for (size_t i = 0; i < declared->portCount; ++i)
        {
            const ZelNodePort &port = declared->ports[i];
            const PublishedPort &published =
                i < inputs ? module->publishedInputs[i] : module->publishedOutputs[i - inputs];
            SCOPED_TRACE(published.name);
            EXPECT_STREQ(port.name, published.name.c_str());
            // A published port with no type is declared with the type name "void".
            EXPECT_STREQ(port.type, published.type ? published.type->name : "void");
            // Every published input is a data port; an output is a data port when typed and a
            // trigger port when untyped.
            if (i < inputs)
                EXPECT_EQ(port.kind, ZelNodePortKind::InputData);
            else
                EXPECT_EQ(port.kind, published.type ? ZelNodePortKind::OutputData : ZelNodePortKind::OutputTrigger);
            // An untyped output carries no data, so its details must be exactly "{}", and the
            // event checks that name a data port do not apply to it.
            if (port.kind == ZelNodePortKind::OutputTrigger)
            {
                EXPECT_STREQ(port.details, "{}");
                continue;
            }
            // The event's details name its data port, and say "door" exactly for a door.
            EXPECT_EQ(member(port.eventDetails, "data"), "\"" + published.name + "\"");
            EXPECT_EQ(member(port.eventDetails, "eventBlocking"),
                      port.eventBlocking == ZelNodeEventBlocking::Door ? "\"door\"" : "");
            // The result is discarded; the call is made for the object-type expectation inside
            // member, whether or not a default is present.
            member(port.details, "default");  // a JSON object, with or without a default
        }

        // Every instance node blocks events where the class declares a door.
        for (const char *user : allModules)
            for (const Node &node : ZelCompositionEngine::module(user)->nodes)
            {
                // Only instances of the subcomposition under test are compared.
                if (node.className != key)
                    continue;
                // Node ports sit one place after the declaration's, so node port 1 + i is
                // published input i, and the door flags must match both ways.
                for (size_t i = 0; i < inputs; ++i)
                    EXPECT_EQ(node.ports[1 + i].blocking == Blocking::door,
                              declared->ports[i].eventBlocking == ZelNodeEventBlocking::Door)
                        << user << " " << node.identifier << ":" << node.ports[1 + i].name;
            }
    }
}

TEST(SubcompositionClass, EditorsDeclareTheirDefaultsAndDoors)
{
    // The expected default position, kept in the exact digits that the declaration text holds.
    const std::string position = "{\"x\":0,\"y\":0.20000000298023224}";
    // The title default as member returns it: a JSON string whose inner quotes are escaped.
    const std::string title = "\"\\\"a\\\" - Projector tilt angle : \"";
    // One expected port: its name, the text of its default member ("" for none), and whether its
    // event declares a door.
    struct Row
    {
        const char *port, *defaultValue;
        bool door;
    };
    // Each editor lists only the ports to check; ports are looked up by name, so the rows need not
    // follow declaration order.
    struct
    {
        const char *key;
        std::vector<Row> rows;
    } table[] = {
        {"keyhamdler",
         {{"Position", position.c_str(), true}, {"Initialvalue", "0", false}, {"Title", title.c_str(), true},
          {"Minimum", "-60", false}, {"Maximum", "60", false}, {"Increment", "1", false}, {"Decrement", "", false},
          {"Scale", "", false}}},
        {"keyhamdler_int",
         {{"Position", position.c_str(), true}, {"Initialvalue", "0", false}, {"Title", title.c_str(), true},
          {"Minimum", "-60", false}, {"Maximum", "60", false}, {"Increment", "1", false}, {"Decrement", "", false}}},
        {"keyhamdler_1minus1",
         {{"Position", position.c_str(), true}, {"Initialvalue", "0", false}, {"Title", title.c_str(), true},
          {"Increment", "1", false}, {"Decrement", "1", false}}},
        {"key_shift_noshift", {{"Key", "\"O\"", false}}},
    };
    for (const auto &editor : table)
    {
        const ZelNodeClassDeclaration *declared = ZelNodeClassDeclaration_find(editor.key);
        ASSERT_NE(declared, nullptr) << editor.key;
        for (const Row &row : editor.rows)
        {
            SCOPED_TRACE(std::string(editor.key) + ":" + row.port);
            // A name missing from the declaration fails this case through the ASSERT, and the loop
            // for the other rows stops with it.
            const ZelNodePort *port = ZelNodeClassDeclaration_findPort(declared, row.port);
            ASSERT_NE(port, nullptr);
            EXPECT_EQ(member(port->details, "default"), row.defaultValue);
            // Any port that is not a door must be declared non-blocking.
            EXPECT_EQ(port->eventBlocking, row.door ? ZelNodeEventBlocking::Door : ZelNodeEventBlocking::NonBlocking);
        }
    }

    // The texts as written, for one editor.
    const ZelNodeClassDeclaration *integer = ZelNodeClassDeclaration_find("keyhamdler_int");
    // Past the table, the raw texts of one editor are compared by index, which pins their
    // formatting: member order, no spaces, and escaping.
    ASSERT_NE(integer, nullptr);
    EXPECT_STREQ(integer->ports[0].details, "{\"default\":{\"x\":0,\"y\":0.20000000298023224}}");
    EXPECT_STREQ(integer->ports[0].eventDetails, "{\"data\":\"Position\",\"eventBlocking\":\"door\"}");
    EXPECT_STREQ(integer->ports[2].details, "{\"default\":\"\\\"a\\\" - Projector tilt angle : \"}");
    // An integer default is written bare, without quotes.
    EXPECT_STREQ(integer->ports[3].details, "{\"default\":-60}");
    // A port with no default has the empty object as its details.
    EXPECT_STREQ(integer->ports[6].details, "{}");
    // Port 7's event names its data port Text and has no eventBlocking member, so it is not a
    // door.
    EXPECT_STREQ(integer->ports[7].eventDetails, "{\"data\":\"Text\"}");
}
