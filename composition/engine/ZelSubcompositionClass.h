#pragma once
// A subcomposition is a node class too: it declares its published ports as the library classes
// declare theirs (node/ZelNodeClass.h), found by its module key with ZelNodeClassDeclaration_find.
// Each published input and output carries the details of its value and of its event as the
// module gives them: a default, the data port an event belongs to, and "door" blocking.
#include "node/ZelNodeClass.h"

/// A published input: taken by the node-instance functions with its event flag.
#define ZEL_SUBCOMPOSITION_INPUT(name, type, blocking, details, eventDetails)                                \
    ZelNodePort                                                                                              \
    {                                                                                                        \
        name, ZelNodePortKind::InputData, type,                                                              \
            ZelNodePort_eventPassed | ZelNodePort_passedToInit | ZelNodePort_passedToTriggerStart,           \
            ZelNodeEventBlocking::blocking, details, eventDetails                                            \
    }
/// A published data output, with its event.
#define ZEL_SUBCOMPOSITION_OUTPUT(name, type)                                                                \
    ZelNodePort                                                                                              \
    {                                                                                                        \
        name, ZelNodePortKind::OutputData, type, ZelNodePort_eventPassed, ZelNodeEventBlocking::NonBlocking, \
            "{}", "{\"data\":\"" name "\"}"                                                                  \
    }
/// A published event-only output, fired through the instance node's own trigger port.
#define ZEL_SUBCOMPOSITION_TRIGGER(name) ZEL_PORT(name, OutputTrigger, "void", 0, NonBlocking, "{}")

/// The inputs every parameter editor begins with: where its layer goes, the value it starts from
/// and its title.
#define ZEL_PARAMETER_EDITOR_INPUTS                                                                          \
    ZEL_SUBCOMPOSITION_INPUT("Position", "ZelPoint2d", Door, "{\"default\":{\"x\":0,\"y\":0.20000000298023224}}", \
                             "{\"data\":\"Position\",\"eventBlocking\":\"door\"}"),                             \
        ZEL_SUBCOMPOSITION_INPUT("Initialvalue", "ZelReal", NonBlocking, "{\"default\":0}",                      \
                                 "{\"data\":\"Initialvalue\"}"),                                                \
        ZEL_SUBCOMPOSITION_INPUT("Title", "ZelText", Door,                                                   \
                                 "{\"default\":\"\\\"a\\\" - Projector tilt angle : \"}",                         \
                                 "{\"data\":\"Title\",\"eventBlocking\":\"door\"}")

/// Registers the subcomposition `key` (its `key__moduleDetails` declared before) as a node class
/// with every node-instance function.
#define ZEL_SUBCOMPOSITION_CLASS(key, ...)                                                                   \
    ZEL_NODE_CLASS(key, #key,                                                                                \
                   ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent |                    \
                       ZelNodeFunction_nodeInstanceFini | ZelNodeFunction_nodeInstanceTriggerStart |         \
                       ZelNodeFunction_nodeInstanceTriggerUpdate | ZelNodeFunction_nodeInstanceTriggerStop,  \
                   __VA_ARGS__)
