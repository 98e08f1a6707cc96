#pragma once

#include "XML/ConfigParser.h"
#include "XML/ParseContext.h"
#include "behaviours/SystemBehaviorList.h"
#include "modules/SystemModuleList.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <memory>
#include <string>

namespace coredata::bench {

// The time the configuration reader takes for the file at path (read, populate, every
// pass; the reader gets the services) and the time libxml2 takes for a bare parse of
// the same bytes, each added to its total.
struct ReaderTiming {
    using Clock = std::chrono::steady_clock;

    void ReadOnce(const std::string& text, const std::shared_ptr<SystemModuleList>& modules,
                  const std::shared_ptr<SystemBehaviorList>& behaviours)
    {
        const auto start = Clock::now();
        {
            XML::ConfigParser parser(services);
            benchmark::DoNotOptimize(parser.ParseFile(path, modules, behaviours));
        }
        const auto middle = Clock::now();
        xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bare.xml", nullptr, 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
        bare += Clock::now() - middle;
        reader += middle - start;
    }

    double Ratio() const { return std::chrono::duration<double>(reader).count() / std::chrono::duration<double>(bare).count(); }

    std::string path;
    XML::ParseContext services;
    Clock::duration reader{};
    Clock::duration bare{};
};

} // namespace coredata::bench
