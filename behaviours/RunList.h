#pragma once

#include <string>
#include <vector>

// A text item of the display that lists what the configuration of this run made
// ("FloatNames", "PressureNames", "AutoRecallInputs"). The data store outlives the
// control program, so the first append of a run starts from an empty text: a restart
// of the program lists every entry once, not once per start.
class RunList {
public:
    enum class Layout {
        Terminated, // every entry followed by ",": "a,b,"
        Separated,  // entries joined by ",": "a,b"
    };

    // Reads the data-store string (it must exist), appends the entry and writes the text
    // back. A missing item throws CoreData::Factory::InvalidName.
    static void Append(const std::string& itemName, const std::string& entry, Layout layout);

    // Makes the next append of every list start a new run. For tests, which run many
    // configurations in one process.
    static void StartNewRun();
    // Starts a new run in which each of the lists begins empty: those that exist in the
    // data store are emptied at once. The configuration reader starts one before every
    // parse, so a configuration without entries leaves a list empty rather than as an
    // earlier configuration left it.
    static void StartNewRun(const std::vector<std::string>& lists);
};
