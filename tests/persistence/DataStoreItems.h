#pragma once

// The data store's items as the persistence daemon's process tests reach them:
// declared, read and written through a raw bus client, as any client would.

#include "support/LogCapture.h"
#include "support/RawBusClient.h"

#include <stdexcept>
#include <string>
#include <syslog.h>
#include <vector>

namespace coredata::test {

class Items {
public:
    using W = WireArg;

    explicit Items(const std::string& address) : client(address) {}

    BusReply Declare(const std::string& word, const std::string& name, const W& value)
    {
        return client.Call(Service(), "/com/quillanverto/CoreData/Control", "com.quillanverto.CoreData.ServerControl",
                           "Declare" + word + "Datum", {W::String(name), value});
    }
    // The value's text form ("true", "12", "\"text\""); "<error>" when the item cannot be read.
    std::string Read(const std::string& word, const std::string& name)
    {
        BusReply reply = client.Call(Service(), Path(name), Interface(word), "Read");
        return reply.error || reply.args.empty() ? "<error>" : reply.args[0];
    }
    void Write(const std::string& word, const std::string& name, const W& value)
    {
        BusReply reply = client.Call(Service(), Path(name), Interface(word), "Write", {value});
        if (reply.error)
            throw std::runtime_error("writing " + name + ": " + reply.errorMessage);
    }
    void Command(int type, const std::string& file)
    {
        Write("FileCommand", "DatabaseFileCommand", W::Struct({W::Int32(type), W::String(file)}));
    }

private:
    static std::string Service() { return "com.quillanverto.CoreData"; }
    static std::string Path(const std::string& name) { return "/com/quillanverto/CoreData/Datum/" + name; }
    static std::string Interface(const std::string& word) { return "com.quillanverto.CoreData." + word + "Datum"; }

    RawBusClient client;
};

// The texts of the received lines at exactly this priority.
inline std::vector<std::string> LinesAt(LogListener& log, int priority)
{
    std::vector<std::string> texts;
    for (const auto& raw : log.Lines()) {
        LogLine line = ParseSyslogLine(raw);
        if ((line.priority & LOG_PRIMASK) == priority)
            texts.push_back(line.text);
    }
    return texts;
}

} // namespace coredata::test
