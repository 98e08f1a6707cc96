#pragma once

#include <libxml/tree.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>

class SystemModuleList;
class SystemBehaviorList;

namespace XML {
struct ParseContext;
}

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
// The services that what the file describes is handed to (XML::ParseContext) travel
// down the tree the same way: the reader gives them to its sections, and every parent
// hands them on to each child it populates (PopulateChild, TakeInto, OfferTo).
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
    // Populates the parser of a child element of this one (see Populate); the child
    // takes this element's context first. How every parent fills its children.
    bool PopulateChild(XMLParser& child, const xmlNode* node) const;

    // Runs work on behalf of this element (a pass of it, or of a child). Any
    // std::exception that escapes is reported as a fatal error "<what> -- XML LINE:
    // <line> <element>" and swallowed, so one faulty element never stops the parse.
    // Returns false when work threw.
    bool Shielded(const std::function<void()>& work) const;

    // The services the reader hands down; null for a parser read on its own without
    // them.
    const XML::ParseContext* Context() const { return m_Context.get(); }
    // Gives this element the services; the children it populates take them from it.
    void SetContext(std::shared_ptr<const XML::ParseContext> context) { m_Context = std::move(context); }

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

    // Makes a parser of the type; when it matches the child element, populates it (see
    // PopulateChild), appends it to the list and gives true.
    template <typename Parser>
    bool TakeInto(std::list<std::shared_ptr<Parser>>& list, const xmlNode* child) const
    {
        auto parser = std::make_shared<Parser>();
        if (!parser->Matches(child))
            return false;
        PopulateChild(*parser, child);
        list.push_back(std::move(parser));
        return true;
    }

    // The same for a slot: a match is stored there, replacing what was there.
    template <typename Parser>
    bool TakeInto(std::shared_ptr<Parser>& slot, const xmlNode* child) const
    {
        return OfferTo<Parser>(child, slot);
    }

    // Offers the child element to a fresh parser of the type; when it matches, the parser
    // is populated with it (see PopulateChild) and stored in slot (replacing what was
    // there). True on a match.
    template <typename Parser, typename Slot>
    bool OfferTo(const xmlNode* child, Slot& slot) const
    {
        auto parser = std::make_shared<Parser>();
        if (!parser->Matches(child))
            return false;
        PopulateChild(*parser, child);
        slot = parser;
        return true;
    }

private:
    long m_Line = 0;
    std::string m_Tag;
    std::shared_ptr<const XML::ParseContext> m_Context;
};
