#pragma once

#include <libxml/tree.h>

#include <functional>
#include <string>

class SystemModuleList;
class SystemBehaviorList;

// One parser object per element of the hardware-configuration file. The reader offers
// each element to the parsers that may handle it, fills the one that matches, and then
// runs three passes over the whole tree:
//   1. BuildModules: modules are created or found and their data items bound;
//   2. BuildBehaviors: behaviours are created and added to the behaviour list;
//   3. UpdateBehaviors: inputs attach the data item they are given to their behaviour.
// The naming passes carry the text of the data-item name being assembled (the prefix)
// and whether that item is in-process (local) down the tree; a parent passes on
// ChildPrefix(received) and the local flag unchanged.
//
// Parsers are always owned through a std::shared_ptr made from their concrete type, so
// the base needs no virtual destructor; it cannot be deleted through this type.
class XMLParser {
public:
    virtual bool Matches(const xmlNode* node) const = 0;
    // False when something in this element was wrong; every fault is reported by the
    // element itself and the parse goes on.
    virtual bool PopulateFromXML(const xmlNode* node) = 0;
    virtual void BuildModules(SystemModuleList* modules, std::string prefix, bool local);
    virtual void BuildBehaviors(SystemBehaviorList* behaviours);
    virtual void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) = 0;
    // This element's part of the data-item names below it.
    virtual std::string GetPrefix() const;

    // What a parent calls to fill a child: remembers the element's name and line, so
    // that reports made after the document is gone can name it, then populates. An
    // exception that escapes the populate is reported against the element (see
    // Shielded) and gives false.
    bool Populate(const xmlNode* node);

    // Runs work on behalf of this element (a pass of it, or of a child). Any
    // std::exception that escapes is reported as a fatal error "<what> -- XML LINE:
    // <line> <element>" and swallowed, so one faulty element never stops the parse.
    // Returns false when work threw.
    bool Shielded(const std::function<void()>& work) const;

    // The line and name of the element last given to Populate (0 and "" before).
    long GetLine() const { return m_Line; }
    const std::string& GetTag() const { return m_Tag; }

    // " (element <element>, attribute <attribute>, line <line>)", without the attribute
    // when it is empty: where the cause of a report stands in the file. Every fatal
    // report of the reader ends with it, after the text the report is known by.
    static std::string Location(const std::string& element, const std::string& attribute, long line);
    // The location of the element last given to Populate.
    std::string Where(const std::string& attribute = std::string()) const { return Location(m_Tag, attribute, m_Line); }

protected:
    XMLParser() = default;
    XMLParser(const XMLParser&) = default;
    XMLParser& operator=(const XMLParser&) = default;
    ~XMLParser() = default;

    // The prefix a parent passes on to its children: the received prefix followed by
    // its own.
    std::string ChildPrefix(const std::string& received) const { return received + GetPrefix(); }

private:
    long m_Line = 0;
    std::string m_Tag;
};
