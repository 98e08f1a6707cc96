/*
 * Base fixture for the XML tests. It gives each test a LocalTestFactory holding
 * "FatalSystemError", and a LogCapture. Its helpers read that flag, filter the captured log by
 * syslog priority, parse text into an XmlDocument and search it for an element by name.
 */
#pragma once

#include "CoreData/Factory.h"
#include "XML/XmlDocument.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <memory>
#include <string>
#include <vector>

namespace coredata::test {

// An in-process data store with "FatalSystemError" false, and the log lines.
class XmlTestBench : public ::testing::Test {
protected:
    // The flag is declared before any test runs, so code under test that reads it finds false.
    XmlTestBench() { factory.Declare<bool>("FatalSystemError", false); }

    bool Fatal() { return factory.Get<bool>("FatalSystemError")->Read(); }
    std::vector<std::string> Lines(int priority) const { return log.Texts(priority); }
    std::vector<std::string> Errors() const { return log.Texts(LOG_ERR); }
    std::vector<std::string> Criticals() const { return log.Texts(LOG_CRIT); }
    // The "FATAL ERROR: " lines without that head.
    std::vector<std::string> FatalMessages() const
    {
        std::vector<std::string> messages;
        const std::string head = "FATAL ERROR: ";
        for (const auto& line : Criticals())
            if (line.compare(0, head.size(), head) == 0)
                messages.push_back(line.substr(head.size()));
        return messages;
    }

    // The first element below root whose name is name, at any depth.
    static const xmlNode* Find(const xmlNode* node, const std::string& name)
    {
        // The search runs depth-first over node and its following siblings, descending into each
        // node's children before moving to the next sibling, so it returns the first match in
        // document order. Non-element nodes never match, but their children are searched.
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name))
                return node;
            if (const xmlNode* inner = Find(node->children, name))
                return inner;
        }
        return nullptr;
    }

    std::unique_ptr<XML::XmlDocument> Document(const std::string& text)
    {
        auto document = XML::XmlDocument::Parse(text, "snippet.xml");
        // On a parse failure the test failure is recorded but null is still returned, so callers
        // can stop with ASSERT_TRUE.
        if (!document)
            ADD_FAILURE() << "not well-formed: " << text;
        return document;
    }

    LocalTestFactory factory;
    LogCapture log;
};

} // namespace coredata::test
