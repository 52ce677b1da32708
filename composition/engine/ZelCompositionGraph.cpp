// Loading a composition graph: the JSON text of composition/<module key>/<name>.json (see
// README.md beside the compositions) turned into the engine's tables, with what follows from
// them worked out once.
#include "composition/engine/ZelCompositionGraph.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

namespace ZelCompositionEngineDetail {

namespace {

// Checked in loadNodes: a node whose port array is longer than this is rejected before any of its
// ports is read.
constexpr size_t maxPortsPerNode = 64;

/// A reason the graph can't be loaded.
struct GraphError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Looks up key and checks its JSON type in one step. A null object, an absent key and a value of
// another type are all treated alike: when required they throw, otherwise they return null, so
// callers test the result for optional members. For example, member(root, "setup",
// json_type_array, false) gives null both when setup is missing and when it is an object.
json_object *member(json_object *object, const char *key, json_type type, bool required = true)
{
    json_object *value = nullptr;
    if (!object || !json_object_object_get_ex(object, key, &value) || json_object_get_type(value) != type)
    {
        if (required)
            throw GraphError(std::string("\"") + key + "\" is missing or of the wrong kind");
        return nullptr;
    }
    return value;
}

// The member is required only when no fallback is given. With a fallback, an absent or non-string
// value yields the fallback, so text(root, "description", "") gives an empty string. Without one,
// member throws before the null fallback could reach the string constructor.
std::string text(json_object *object, const char *key, const char *fallback = nullptr)
{
    json_object *value = member(object, key, json_type_string, fallback == nullptr);
    return value ? json_object_get_string(value) : fallback;
}

// An optional string array: when it is missing or not an array the result is empty. Elements are
// read with json_object_get_string without a check of their own type.
std::vector<std::string> texts(json_object *object, const char *key)
{
    std::vector<std::string> result;
    if (json_object *array = member(object, key, json_type_array, false))
        for (size_t i = 0; i < json_object_array_length(array); ++i)
            result.push_back(json_object_get_string(json_object_array_get_idx(array, i)));
    return result;
}

// Builds one Module in place. load runs the steps in an order where each table is complete before
// a later step resolves names or indices against it. Any GraphError abandons the whole load.
struct Loader
{
    // The module under construction; loadModule owns it and discards it when a step throws.
    Module &module;

    // A node may be named by its position in the node table or by its identifier. Integers are
    // range-checked against the nodes loaded so far. Anything else is read as a string and looked
    // up in nodeByIdentifier, so this works only after loadNodes.
    uint32_t nodeIndex(json_object *reference) const
    {
        if (json_object_get_type(reference) == json_type_int)
        {
            int64_t index = json_object_get_int64(reference);
            if (index < 0 || uint64_t(index) >= module.nodes.size())
                throw GraphError("node index " + std::to_string(index) + " is outside the node table");
            return uint32_t(index);
        }
        auto found = module.nodeByIdentifier.find(json_object_get_string(reference));
        if (found == module.nodeByIdentifier.end())
            throw GraphError(std::string("no node \"") + json_object_get_string(reference) + "\"");
        return found->second;
    }

    // Resolves an optional array of node references; a null array gives an empty set. With
    // ascending on, [2, 5, 9] passes and [5, 2] throws. The stateful list passes false to skip the
    // order check.
    std::vector<uint64_t> nodeSet(json_object *array, bool ascending = true) const
    {
        std::vector<uint64_t> nodes;
        if (!array)
            return nodes;
        for (size_t i = 0; i < json_object_array_length(array); ++i)
            nodes.push_back(nodeIndex(json_object_array_get_idx(array, i)));
        if (ascending && !std::is_sorted(nodes.begin(), nodes.end()))
            throw GraphError("a lock set is not in ascending node order");
        return nodes;
    }

    // Splits at the last colon, so "a:b:c" looks up node "a:b". The whole identifier is then
    // compared against the node's ports, which loadNodes built as node identifier, colon, port
    // name.
    std::pair<uint32_t, uint32_t> port(const std::string &identifier) const
    {
        size_t colon = identifier.rfind(':');
        if (colon != std::string::npos)
        {
            auto node = module.nodeByIdentifier.find(identifier.substr(0, colon));
            if (node != module.nodeByIdentifier.end())
            {
                const std::vector<Port> &ports = module.nodes[node->second].ports;
                for (uint32_t p = 0; p < ports.size(); ++p)
                    if (ports[p].identifier == identifier)
                        return {node->second, p};
            }
        }
        throw GraphError("no port \"" + identifier + "\"");
    }

    // Searches every entry but the last, whose pointer is null, and then maps "event" to that last
    // index. A published port of type event therefore gets a null type, like an event-only node
    // port.
    uint32_t typeIndexOf(const std::string &name) const
    {
        for (uint32_t t = 0; t + 1 < module.types.size(); ++t)
            if (module.types[t]->name == name)
                return t;
        if (name == "event")
            return uint32_t(module.types.size() - 1);
        throw GraphError("type \"" + name + "\" is not in the type table");
    }

    // The table must end with "event", which is stored as a null pointer; later code reads a null
    // type as a port without data. Every earlier name must resolve through
    // ZelCompositionType_find, or the load fails.
    void loadTypes(json_object *root)
    {
        json_object *types = member(root, "types", json_type_array);
        size_t count = json_object_array_length(types);
        if (count == 0 || strcmp(json_object_get_string(json_object_array_get_idx(types, count - 1)), "event") != 0)
            throw GraphError("the type table must end with \"event\"");
        for (size_t t = 0; t + 1 < count; ++t)
        {
            const char *name = json_object_get_string(json_object_array_get_idx(types, t));
            const ZelCompositionType *type = ZelCompositionType_find(name);
            if (!type)
                throw GraphError(std::string("the engine has no type \"") + name + "\"");
            module.types.push_back(type);
        }
        module.types.push_back(nullptr);
    }

    void loadNodes(json_object *root)
    {
        json_object *nodes = member(root, "nodes", json_type_array);
        for (size_t n = 0; n < json_object_array_length(nodes); ++n)
        {
            json_object *entry = json_object_array_get_idx(nodes, n);
            Node node;
            node.identifier = text(entry, "id");
            node.className = text(entry, "class");
            node.childSuffix = "/" + node.identifier;
            // The context is a fixed triple: an instance-data flag, a composition flag and the
            // output event count, read in that order.
            json_object *context = member(entry, "context", json_type_array);
            if (json_object_array_length(context) != 3)
                throw GraphError("the context of \"" + node.identifier + "\" is not three numbers");
            node.hasInstanceData = json_object_get_int(json_object_array_get_idx(context, 0)) != 0;
            node.isComposition = json_object_get_int(json_object_array_get_idx(context, 1)) != 0;
            node.outputEventCount = json_object_get_int64(json_object_array_get_idx(context, 2));
            json_object *ports = member(entry, "ports", json_type_array);
            // The count is taken before any port is parsed, so an oversized node fails without
            // building any of its ports.
            if (json_object_array_length(ports) > maxPortsPerNode)
                throw GraphError("\"" + node.identifier + "\" has more ports than the engine takes");
            for (size_t p = 0; p < json_object_array_length(ports); ++p)
            {
                json_object *fields = json_object_array_get_idx(ports, p);
                size_t length = json_object_array_length(fields);
                // Each port is [name, kind, type index], optionally followed by an initial value
                // and an event blocking.
                if (json_object_get_type(fields) != json_type_array || length < 3)
                    throw GraphError("a port of \"" + node.identifier + "\" is not [name, kind, type, ...]");
                Port port;
                port.name = json_object_get_string(json_object_array_get_idx(fields, 0));
                port.identifier = node.identifier + ":" + port.name;
                std::string kind = json_object_get_string(json_object_array_get_idx(fields, 1));
                if (kind == "in")
                    port.kind = PortKind::input;
                else if (kind == "out")
                    port.kind = PortKind::output;
                else if (kind == "trigger")
                    port.kind = PortKind::trigger;
                else
                    throw GraphError("port \"" + port.identifier + "\" has no kind in, out or trigger");
                // An index into the type table, so loadTypes must run first. The last valid index
                // is event, which gives the port a null type.
                int64_t type = json_object_get_int64(json_object_array_get_idx(fields, 2));
                if (type < 0 || uint64_t(type) >= module.types.size())
                    throw GraphError("port \"" + port.identifier + "\" has a type outside the type table");
                port.typeIndex = uint32_t(type);
                port.type = module.types[port.typeIndex];
                if (length > 3)
                    port.initial = json_object_get_string(json_object_array_get_idx(fields, 3));
                // An empty blocking string is accepted and leaves the port's default blocking in
                // place; only "door" and "wall" set one.
                if (length > 4)
                {
                    std::string blocking = json_object_get_string(json_object_array_get_idx(fields, 4));
                    if (blocking == "door")
                        port.blocking = Blocking::door;
                    else if (blocking == "wall")
                        port.blocking = Blocking::wall;
                    else if (!blocking.empty())
                        throw GraphError("port \"" + port.identifier + "\" has an unknown event blocking");
                }
                // Only trigger ports get a queue name, derived from the port identifier so it is
                // distinct per port within a module.
                if (port.kind == PortKind::trigger)
                    port.queueName = "org.zel.composition." + port.identifier;
                node.ports.push_back(std::move(port));
            }
            // Every node must have at least one port, and port 0 must be named refresh; a node
            // with an empty port list fails here too.
            if (node.ports.empty() || node.ports[0].name != "refresh")
                throw GraphError("port 0 of \"" + node.identifier + "\" is not refresh");
            // The index recorded here equals the node's position, because nodes are appended in
            // file order into an initially empty table. A repeated identifier fails the load.
            if (!module.nodeByIdentifier.emplace(node.identifier, uint32_t(n)).second)
                throw GraphError("two nodes are named \"" + node.identifier + "\"");
            module.nodes.push_back(std::move(node));
        }
        // allNodes lists every node index in order, e.g. 0, 1, 2 for three nodes.
        module.allNodes.resize(module.nodes.size());
        for (size_t n = 0; n < module.nodes.size(); ++n)
            module.allNodes[n] = n;
    }

    // A top composition has no fixed nodes. A subcomposition must have PublishedInputsTrigger at
    // 0, PublishedInputs at 1, a ManuallyFirableTrigger anywhere, and PublishedOutputs as the last
    // node; expect also tags each with its role.
    void loadRoles()
    {
        if (module.isTop)
            return;
        auto expect = [&](const char *identifier, Role role) {
            auto found = module.nodeByIdentifier.find(identifier);
            if (found == module.nodeByIdentifier.end())
                throw GraphError(std::string("a subcomposition needs the node ") + identifier);
            module.nodes[found->second].role = role;
            return found->second;
        };
        if (expect("PublishedInputsTrigger", Role::publishedInputsTrigger) != 0 ||
            expect("PublishedInputs", Role::publishedInputs) != 1)
            throw GraphError("PublishedInputsTrigger and PublishedInputs must be nodes 0 and 1");
        expect("ManuallyFirableTrigger", Role::manuallyFirableTrigger);
        module.publishedOutputsNode = expect("PublishedOutputs", Role::publishedOutputs);
        if (module.publishedOutputsNode + 1 != module.nodes.size())
            throw GraphError("PublishedOutputs must be the last node");
    }

    // Required for a subcomposition and optional for a top composition. Reads the input and output
    // lists, each entry being [name, type name], then checks that the fixed nodes have matching
    // port counts.
    void loadPublished(json_object *root)
    {
        json_object *published = member(root, "published", json_type_object, !module.isTop);
        if (!published)
            return;
        // Iterates the two lists by key so inputs and outputs share one parsing loop.
        for (auto [key, list] : {std::pair{"inputs", &module.publishedInputs}, {"outputs", &module.publishedOutputs}})
        {
            json_object *ports = member(published, key, json_type_array);
            for (size_t i = 0; i < json_object_array_length(ports); ++i)
            {
                json_object *fields = json_object_array_get_idx(ports, i);
                PublishedPort port;
                port.name = json_object_get_string(json_object_array_get_idx(fields, 0));
                port.typeIndex = typeIndexOf(json_object_get_string(json_object_array_get_idx(fields, 1)));
                port.type = module.types[port.typeIndex];
                list->push_back(port);
            }
        }
        const Node &inputs = module.nodes[1];
        const Node &outputs = module.nodes[module.publishedOutputsNode];
        // PublishedInputs has refresh plus two ports per input, and PublishedOutputs has two ports
        // plus one per output. With 3 inputs and 2 outputs they need 7 and 4 ports.
        if (inputs.ports.size() != 1 + 2 * module.publishedInputs.size() ||
            outputs.ports.size() != 2 + module.publishedOutputs.size())
            throw GraphError("the published ports do not match PublishedInputs and PublishedOutputs");
        // The (name, index) pairs are sorted by name, so the position an input was declared at
        // survives the sort.
        for (uint32_t i = 0; i < module.publishedInputs.size(); ++i)
            module.publishedInputsSorted.emplace_back(module.publishedInputs[i].name, i);
        std::sort(module.publishedInputsSorted.begin(), module.publishedInputsSorted.end());
    }

    // Each cable is [from port identifier, to port identifier, optional "event"]. The source may
    // be an output or a trigger port, and the destination must be an input.
    void loadCables(json_object *root)
    {
        json_object *cables = member(root, "cables", json_type_array);
        for (size_t c = 0; c < json_object_array_length(cables); ++c)
        {
            json_object *fields = json_object_array_get_idx(cables, c);
            auto [fromNode, fromPort] = port(json_object_get_string(json_object_array_get_idx(fields, 0)));
            auto [toNode, toPort] = port(json_object_get_string(json_object_array_get_idx(fields, 1)));
            const Port &from = module.nodes[fromNode].ports[fromPort];
            const Port &to = module.nodes[toNode].ports[toPort];
            if (from.kind == PortKind::input || to.kind != PortKind::input)
                throw GraphError("cable " + from.identifier + " -> " + to.identifier + " is not output to input");
            bool eventOnly = json_object_array_length(fields) > 2 &&
                             strcmp(json_object_get_string(json_object_array_get_idx(fields, 2)), "event") == 0;
            // Data moves only when both ends have a type and the cable is not marked event; an
            // event output feeding a data input carries no data. Typed ends must use the same
            // type.
            bool carriesData = from.type && to.type && !eventOnly;
            if (carriesData && from.type != to.type)
                throw GraphError("cable " + from.identifier + " -> " + to.identifier + " joins two types");
            module.cables.push_back({fromNode, fromPort, toNode, toPort, carriesData});
            // The cable's index c equals its position in module.cables because cables are appended
            // in order; the source port lists these indices for transmission.
            module.nodes[fromNode].ports[fromPort].cables.push_back(uint32_t(c));
        }
    }

    // Reads a trigger's chains. Each chain node is a reference or an object {node, lock}. Chains
    // may name upstream chains by index, and from those the code works out which chain's worker
    // schedules which.
    void loadChains(json_object *entry, Trigger &trigger)
    {
        json_object *chains = member(entry, "chains", json_type_array);
        const Node &triggerNode = module.nodes[trigger.node];
        // Worker names are the trigger's node identifier, its port name and the chain's first node
        // identifier, joined by double underscores.
        const std::string prefix = triggerNode.identifier + "__" + triggerNode.ports[trigger.port].name + "__";
        for (size_t c = 0; c < json_object_array_length(chains); ++c)
        {
            json_object *chainEntry = json_object_array_get_idx(chains, c);
            Chain chain;
            json_object *nodes = member(chainEntry, "nodes", json_type_array);
            std::vector<json_object *> explicitLocks;
            for (size_t i = 0; i < json_object_array_length(nodes); ++i)
            {
                json_object *item = json_object_array_get_idx(nodes, i);
                json_object *lock = nullptr;
                if (json_object_get_type(item) == json_type_object)
                {
                    lock = member(item, "lock", json_type_array);
                    json_object *node = nullptr;
                    json_object_object_get_ex(item, "node", &node);
                    item = node;
                }
                if (!item)
                    throw GraphError("a chain node of " + trigger.identifier + " names no node");
                chain.nodes.push_back(nodeIndex(item));
                explicitLocks.push_back(lock);
            }
            if (chain.nodes.empty())
                throw GraphError("chain " + std::to_string(c) + " of " + trigger.identifier + " has no node");
            // Without an explicit lock a node locks the next node in its chain, and the last node
            // locks nothing. For chain nodes [4, 7, 9] the locks are [[7], [9], []].
            for (size_t i = 0; i < chain.nodes.size(); ++i)
            {
                if (explicitLocks[i])
                    chain.locks.push_back(nodeSet(explicitLocks[i]));
                else if (i + 1 < chain.nodes.size())
                    chain.locks.push_back({chain.nodes[i + 1]});
                else
                    chain.locks.emplace_back();
            }
            json_object *upstream = member(chainEntry, "upstream", json_type_array, false);
            if (upstream)
                for (size_t i = 0; i < json_object_array_length(upstream); ++i)
                {
                    int64_t index = json_object_get_int64(json_object_array_get_idx(upstream, i));
                    // An upstream index must name another chain of this same trigger;
                    // self-references and indices past the chain count fail.
                    if (index < 0 || uint64_t(index) >= json_object_array_length(chains) || uint64_t(index) == c)
                        throw GraphError("chain " + std::to_string(c) + " of " + trigger.identifier +
                                         " has an upstream chain outside its trigger");
                    chain.upstream.push_back(uint64_t(index));
                }
            if (!std::is_sorted(chain.upstream.begin(), chain.upstream.end()))
                throw GraphError("the upstream chains of " + trigger.identifier + " are not ascending");
            chain.workerName = prefix + module.nodes[chain.nodes[0]].identifier + "__worker";
            trigger.chains.push_back(std::move(chain));
        }

        // Root chains: the highest runs in the trigger worker, the others are scheduled by it.
        std::vector<uint32_t> roots;
        for (uint32_t c = 0; c < trigger.chains.size(); ++c)
            if (trigger.chains[c].upstream.empty())
                roots.push_back(c);
        if (!trigger.chains.empty() && roots.empty())
            throw GraphError(trigger.identifier + " has no root chain");
        if (!roots.empty())
        {
            // With roots [0, 2, 5], chain 5 runs inline and chains 0 and 2 go into otherRoots.
            trigger.inlineChain = roots.back();
            trigger.otherRoots.assign(roots.begin(), roots.end() - 1);
        }
        // Who schedules which chain: a depth-first walk over the roots, ascending; visiting a
        // chain, its worker schedules every chain that lists it and is not scheduled yet.
        std::vector<bool> scheduled(trigger.chains.size(), false);
        for (uint32_t root : roots)
            scheduled[root] = true;
        // For chain 0 as the root, chain 1 with upstream [0] and chain 2 with upstream [0, 1]:
        // visiting 0 claims both 1 and 2, because 2 lists 0. Visiting 1 then finds nothing left,
        // so 0 schedules [1, 2] and 1 schedules nothing.
        std::function<void(uint32_t)> visit = [&](uint32_t chain) {
            std::vector<uint32_t> next;
            for (uint32_t c = 0; c < trigger.chains.size(); ++c)
            {
                const auto &up = trigger.chains[c].upstream;
                if (!scheduled[c] && std::find(up.begin(), up.end(), chain) != up.end())
                {
                    scheduled[c] = true;
                    next.push_back(c);
                }
            }
            trigger.chains[chain].schedules = next;
            for (uint32_t c : next)
                visit(c);
        };
        for (uint32_t root : roots)
            visit(root);
        // After the walk, every chain must have been claimed by a root or by the walk; otherwise
        // the load fails.
        if (std::find(scheduled.begin(), scheduled.end(), false) != scheduled.end())
            throw GraphError("a chain of " + trigger.identifier + " is reached from no root chain");

        // Marks every node that appears in any chain. The trigger's node stays locked when it
        // appears in one of its own chains.
        for (const Chain &chain : trigger.chains)
            for (uint32_t node : chain.nodes)
            {
                module.nodes[node].inChains = true;
                if (node == trigger.node)
                    trigger.nodeStaysLocked = true;
            }
    }

    // Reads the trigger table, resolves each trigger port, and checks its value size and lock set.
    // It then derives worker names, chains and the claim set. Finally every trigger port in the
    // graph must have an entry.
    void loadTriggers(json_object *root)
    {
        json_object *triggers = member(root, "triggers", json_type_array);
        // A chainLabel in the root overrides the default label, which is "sendInput" for a top
        // composition and "trigger" otherwise; a trigger's own "label" overrides both.
        const std::string defaultLabel = text(root, "chainLabel", module.isTop ? "sendInput" : "trigger");
        for (size_t t = 0; t < json_object_array_length(triggers); ++t)
        {
            json_object *entry = json_object_array_get_idx(triggers, t);
            Trigger trigger;
            trigger.identifier = text(entry, "port");
            std::tie(trigger.node, trigger.port) = port(trigger.identifier);
            const Node &node = module.nodes[trigger.node];
            const Port &triggerPort = node.ports[trigger.port];
            if (triggerPort.kind != PortKind::trigger)
                throw GraphError(trigger.identifier + " is not a trigger port");
            // A trigger's value must fit in the size of a pointer; event triggers have a null type
            // and skip the check.
            if (triggerPort.type && triggerPort.type->slotSize > sizeof(void *))
                throw GraphError(trigger.identifier + " carries a value larger than a trigger takes");
            trigger.workerName = module.key + "__" + node.identifier + "__" + triggerPort.name;
            trigger.contextFunction = trigger.workerName + "#" + text(entry, "label", defaultLabel.c_str());
            // The kind is set only for the published-inputs trigger and for the node with the
            // identifier ManuallyFirableTrigger; any other trigger keeps Trigger's default kind.
            if (node.role == Role::publishedInputsTrigger)
                trigger.kind = TriggerKind::publishedInputs;
            else if (node.identifier == "ManuallyFirableTrigger")
                trigger.kind = TriggerKind::spunOff;
            json_object *threads = member(entry, "threads", json_type_array);
            trigger.minThreads = json_object_get_int64(json_object_array_get_idx(threads, 0));
            trigger.maxThreads = json_object_get_int64(json_object_array_get_idx(threads, 1));
            trigger.lockSet = nodeSet(member(entry, "lock", json_type_array, false));
            // Each trigger must lock its own node, except the published-inputs trigger.
            if (trigger.kind != TriggerKind::publishedInputs &&
                std::find(trigger.lockSet.begin(), trigger.lockSet.end(), trigger.node) == trigger.lockSet.end())
                throw GraphError("the lock set of " + trigger.identifier + " lacks the trigger's own node");
            loadChains(entry, trigger);
            // The claim set is the union of the trigger's lock set and every chain node's lock
            // set, sorted and deduplicated. A lock set [0, 3] with chain locks [3] and [5] gives
            // [0, 3, 5].
            trigger.claimSet = trigger.lockSet;
            for (const Chain &chain : trigger.chains)
                for (const std::vector<uint64_t> &locks : chain.locks)
                    trigger.claimSet.insert(trigger.claimSet.end(), locks.begin(), locks.end());
            std::sort(trigger.claimSet.begin(), trigger.claimSet.end());
            trigger.claimSet.erase(std::unique(trigger.claimSet.begin(), trigger.claimSet.end()), trigger.claimSet.end());
            module.triggersSorted.emplace_back(trigger.identifier, uint32_t(t));
            module.triggers.push_back(std::move(trigger));
        }
        std::sort(module.triggersSorted.begin(), module.triggersSorted.end());
        // Each trigger port found on any node must appear in the trigger table, matched by
        // identifier.
        for (const Node &node : module.nodes)
            for (const Port &p : node.ports)
                if (p.kind == PortKind::trigger &&
                    std::none_of(module.triggers.begin(), module.triggers.end(),
                                 [&](const Trigger &t) { return t.identifier == p.identifier; }))
                    throw GraphError("trigger port " + p.identifier + " is missing from the trigger table");
    }

    // "from" must be a string identifier, since member checks for a string and never accepts an
    // integer index. Without explicit steps the pass runs its start node and then unlocks its lock
    // set: from 4 with lock [4, 6] gives run 4, unlock 4, unlock 6.
    Pass pass(json_object *entry)
    {
        Pass result;
        result.from = nodeIndex(member(entry, "from", json_type_string));
        result.lockSet = nodeSet(member(entry, "lock", json_type_array, false));
        json_object *steps = member(entry, "steps", json_type_array, false);
        if (!steps)
        {
            result.steps.push_back({PassStep::run, result.from});
            for (uint64_t node : result.lockSet)
                result.steps.push_back({PassStep::unlock, uint32_t(node)});
            return result;
        }
        for (size_t s = 0; s < json_object_array_length(steps); ++s)
        {
            json_object *step = json_object_array_get_idx(steps, s);
            std::string op = json_object_get_string(json_object_array_get_idx(step, 0));
            // Each step is [op, node reference]; an unknown op fails the load.
            uint32_t node = nodeIndex(json_object_array_get_idx(step, 1));
            if (op == "run")
                result.steps.push_back({PassStep::run, node});
            else if (op == "update")
                result.steps.push_back({PassStep::update, node});
            else if (op == "unlock")
                result.steps.push_back({PassStep::unlock, node});
            else
                throw GraphError("a data-only step is not run, update or unlock");
        }
        return result;
    }

    // passByNode maps a start node to its pass index, with -1 for none, and at most one pass may
    // start at a node. A set-up entry is either an inline pass object or a node reference that
    // copies the data-only pass starting there. Set-up entries are read after dataOnly, so such
    // references can resolve.
    void loadPasses(json_object *root)
    {
        module.passByNode.assign(module.nodes.size(), -1);
        if (json_object *passes = member(root, "dataOnly", json_type_array, false))
            for (size_t p = 0; p < json_object_array_length(passes); ++p)
            {
                Pass loaded = pass(json_object_array_get_idx(passes, p));
                if (module.passByNode[loaded.from] >= 0)
                    throw GraphError("two data-only passes start at one node");
                module.passByNode[loaded.from] = int32_t(module.passes.size());
                module.passes.push_back(std::move(loaded));
            }
        if (json_object *setup = member(root, "setup", json_type_array, false))
            for (size_t p = 0; p < json_object_array_length(setup); ++p)
            {
                json_object *entry = json_object_array_get_idx(setup, p);
                if (json_object_get_type(entry) == json_type_object)
                {
                    module.setupPasses.push_back(pass(entry));
                    continue;
                }
                int32_t index = module.passByNode[nodeIndex(entry)];
                if (index < 0)
                    throw GraphError("a set-up pass names a node without a data-only pass");
                module.setupPasses.push_back(module.passes[index]);
            }
        // A subcomposition must have a data-only pass starting at PublishedInputs, node 1.
        if (!module.isTop && module.passByNode[1] < 0)
            throw GraphError("a subcomposition needs the data-only pass from PublishedInputs");
    }

    // Builds a JSON summary of the module: title, description, keywords, dependencies, a null
    // compatibility, one entry per trigger and a map from node identifier to class name. Event
    // triggers are listed with the data type "event".
    void makeDetails()
    {
        json_object *root = json_object_new_object();
        json_object_object_add(root, "title", json_object_new_string(module.title.c_str()));
        json_object_object_add(root, "description", json_object_new_string(module.description.c_str()));
        json_object *keywords = json_object_new_array();
        for (const std::string &keyword : module.keywords)
            json_object_array_add(keywords, json_object_new_string(keyword.c_str()));
        json_object_object_add(root, "keywords", keywords);
        json_object *dependencies = json_object_new_array();
        for (const std::string &dependency : module.dependencies)
            json_object_array_add(dependencies, json_object_new_string(dependency.c_str()));
        json_object_object_add(root, "dependencies", dependencies);
        json_object_object_add(root, "compatibility", nullptr);
        json_object *node = json_object_new_object();
        json_object *triggers = json_object_new_array();
        for (const Trigger &trigger : module.triggers)
        {
            const Node &owner = module.nodes[trigger.node];
            const Port &port = owner.ports[trigger.port];
            json_object *entry = json_object_new_object();
            json_object_object_add(entry, "nodeIndex", json_object_new_int64(trigger.node));
            json_object_object_add(entry, "nodeIdentifier", json_object_new_string(owner.identifier.c_str()));
            json_object_object_add(entry, "nodeClassName", json_object_new_string(owner.className.c_str()));
            json_object_object_add(entry, "portName", json_object_new_string(port.name.c_str()));
            json_object_object_add(entry, "portContextIndex", json_object_new_int64(trigger.port));
            json_object_object_add(entry, "eventThrottling", json_object_new_string("enqueue"));
            json_object_object_add(entry, "dataType", json_object_new_string(port.type ? port.type->name : "event"));
            json_object_object_add(entry, "minWorkerThreadsNeeded", json_object_new_int64(trigger.minThreads));
            json_object_object_add(entry, "maxWorkerThreadsNeeded", json_object_new_int64(trigger.maxThreads));
            json_object_object_add(entry, "chainCount", json_object_new_int64(int64_t(trigger.chains.size())));
            json_object_array_add(triggers, entry);
        }
        json_object_object_add(node, "triggers", triggers);
        json_object *nodes = json_object_new_object();
        for (const Node &n : module.nodes)
            json_object_object_add(nodes, n.identifier.c_str(), json_object_new_string(n.className.c_str()));
        json_object_object_add(node, "nodes", nodes);
        json_object_object_add(root, "node", node);
        // The text is read into details before json_object_put releases the tree that owns it.
        module.details = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
        json_object_put(root);
    }

    // The order of steps is fixed. Types come before nodes because ports index the type table.
    // Nodes come before roles, cables, triggers and passes because those name nodes. Published
    // ports use the roles' node positions.
    void load(json_object *root)
    {
        std::string kind = text(root, "kind");
        if (kind != "top" && kind != "subcomposition")
            throw GraphError("\"kind\" is neither top nor subcomposition");
        module.isTop = kind == "top";
        // The graph's own "module" field must equal the key it was loaded under.
        if (text(root, "module") != module.key)
            throw GraphError("the graph's \"module\" is not its key");
        module.title = text(root, "title");
        module.description = text(root, "description", "");
        module.keywords = texts(root, "keywords");
        module.dependencies = texts(root, "dependencies");
        module.displayName = text(root, "displayName", module.key.c_str());
        loadTypes(root);
        loadNodes(root);
        loadRoles();
        loadPublished(root);
        loadCables(root);
        loadTriggers(root);
        loadPasses(root);
        json_object *stateful = member(root, "stateful", json_type_array, false);
        // The stateful list is not held to ascending order, but each node in it must have instance
        // data.
        for (uint64_t node : nodeSet(stateful, false))
        {
            if (!module.nodes[node].hasInstanceData)
                throw GraphError("stateful node \"" + module.nodes[node].identifier + "\" has no instance data");
            module.stateful.push_back(uint32_t(node));
        }
        makeDetails();
    }
};

}  // namespace

// Parses the text and loads it into a new Module. On success the caller receives ownership of it.
// Either a parse failure or a GraphError is logged and gives null, and in both cases the JSON tree
// is released.
Module *loadModule(const char *moduleKey, const char *text, const ZelCompositionModuleFunctions &functions)
{
    auto module = std::make_unique<Module>();
    module->key = moduleKey;
    module->functions = functions;
    json_tokener *tokener = json_tokener_new();
    // The whole text is given as one chunk, so truncated JSON leaves the tokener reporting an
    // error other than success and counts as unparsed.
    json_object *root = json_tokener_parse_ex(tokener, text, int(strlen(text)));
    bool parsed = root && json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    if (!parsed)
    {
        json_object_put(root);
        ZelLogHere("Error: The graph of \"%s\" is not JSON.", moduleKey);
        return nullptr;
    }
    try
    {
        Loader{*module}.load(root);
    }
    catch (const GraphError &error)
    {
        json_object_put(root);
        ZelLogHere("Error: The graph of \"%s\" can't be loaded: %s.", moduleKey, error.what());
        return nullptr;
    }
    json_object_put(root);
    // Ownership passes from the unique_ptr to the caller only after every step succeeded.
    return module.release();
}

}  // namespace ZelCompositionEngineDetail
