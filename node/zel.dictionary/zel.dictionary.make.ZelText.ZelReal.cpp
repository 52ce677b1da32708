/*
 * A stateless class that pairs a list of text keys with a list of reals. nodeEvent hands both
 * input lists to ZelDictionaryCreateWithLists_ZelText_ZelReal and stores the result in the output
 * slot. Under the contract, the caller lends the lists for the call, then retains the new
 * dictionary and releases the previous one.
 */
#include "node/zel.dictionary/zel.dictionary.h"

ZEL_NODE_MODULE(zel_dictionary_make_ZelText_ZelReal, "node/zel.dictionary/zel.dictionary.make.ZelText.ZelReal",
                "{ \"title\": \"Make Dictionary\", \"description\": \"Creates a dictionary from a list of keys and "
                "values.\", \"keywords\": [ \"string\", ], \"version\": \"1.0.0\", \"node\": { "
                "\"exampleCompositions\": [ ], }, }")

ZEL_NODE_CLASS(zel_dictionary_make_ZelText_ZelReal, "zel.dictionary.make.ZelText.ZelReal", ZelNodeFunction_nodeEvent,
               ZEL_IN("keys", "ZelList_ZelText"), ZEL_IN("values", "ZelList_ZelReal"),
               ZEL_OUT("dictionary", "ZelDictionary_ZelText_ZelReal"))

void zel_dictionary_make_ZelText_ZelReal__nodeEvent(ZelList_ZelText keys, ZelList_ZelReal values,
                                                    ZelDictionary_ZelText_ZelReal *dictionary)
{
    *dictionary = ZelDictionaryCreateWithLists_ZelText_ZelReal(keys, values);
}
