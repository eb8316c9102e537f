/*
 * Reads what a module hands the host when it builds a panel. Each control's hint words are parsed
 * into tags with their arguments, and the control and data tables are copied up to their all-null
 * entries. Each reading stops at a bound, kMaxHintWords or kMaxTableEntries, instead of going past
 * a missing end. Panel reaches the module's get and set callbacks for the instance the panel
 * shows.
 */
#include "stand_in_host/panel.h"

namespace vantorel::standin {

namespace {

// Arguments that follow a tag, or none for a tag the host does not know.
std::optional<std::size_t> fixedArgumentCount(std::uintptr_t tag) {
    // The group tag is missing here because its argument list has no fixed length; readGroup reads
    // it up to its ending zero.
    switch (tag) {
    case PANEL_HINT_NOTIFY:
    case PANEL_HINT_SINGLE_VALUE:
        return 1;
    case PANEL_HINT_CONTROL_NOTIFY:
    case PANEL_HINT_LOWER_LIMIT:
    case PANEL_HINT_UPPER_LIMIT:
    case PANEL_HINT_NUMERIC:
        return 2;
    default:
        return std::nullopt;
    }
}

// Reads words one at a time, never past kMaxHintWords.
class WordReader {
public:
    explicit WordReader(const std::uintptr_t* words, std::vector<std::uintptr_t>& copy)
        : words_(words), copy_(copy) {}

    std::optional<std::uintptr_t> next() {
        // The copy doubles as the cursor, since the next word read is words_[copy_.size()]. After
        // kMaxHintWords words it gives none, and callers take that as an unfinished list.
        if (copy_.size() >= kMaxHintWords) {
            return std::nullopt;
        }
        copy_.push_back(words_[copy_.size()]);
        return copy_.back();
    }

private:
    const std::uintptr_t* words_;
    std::vector<std::uintptr_t>& copy_;
};

bool readGroup(WordReader& reader, PanelHint& hint) {
    const auto groupId = reader.next();
    if (!groupId) {
        return false;
    }
    hint.arguments.push_back(*groupId);
    // The zero that ends a group is copied to words but not kept as an argument. For example,
    // GROUP, 7, 0x8001, 0x8002, 0 gives the arguments 7, 0x8001 and 0x8002.
    while (const auto member = reader.next()) {
        if (*member == 0) {
            return true;
        }
        hint.arguments.push_back(*member);
    }
    return false;
}

bool readFixed(WordReader& reader, PanelHint& hint, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto argument = reader.next();
        if (!argument) {
            return false;
        }
        hint.arguments.push_back(*argument);
    }
    return true;
}

} // namespace

// complete is set only when a zero tag is reached. An unknown tag is stored in unknownTag and ends
// the read, keeping the hints read so far. Running out of words drops the half-read hint. Null
// words give an empty, incomplete list.
HintList readHints(std::uint32_t id, const std::uintptr_t* words) {
    HintList list;
    list.id = id;
    if (!words) {
        return list;
    }
    WordReader reader(words, list.words);
    while (const auto tag = reader.next()) {
        if (*tag == 0) {
            list.complete = true;
            return list;
        }
        PanelHint hint{*tag, {}};
        const auto count = fixedArgumentCount(*tag);
        if (*tag != PANEL_HINT_GROUP && !count) {
            list.unknownTag = *tag;
            return list;
        }
        const bool read =
            *tag == PANEL_HINT_GROUP ? readGroup(reader, hint) : readFixed(reader, hint, *count);
        if (!read) {
            return list;
        }
        list.hints.push_back(std::move(hint));
    }
    return list;
}

namespace {

std::string textOrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

// Copies entries up to the all-null one; none when there is no table or no end within reach.
template <typename Copy, typename Entry>
std::optional<std::vector<Copy>> copyTable(const Entry* table, const char* Entry::*first,
                                           const char* Entry::*second) {
    if (!table) {
        return std::nullopt;
    }
    std::vector<Copy> copy;
    for (std::size_t i = 0; i < kMaxTableEntries; ++i) {
        const Entry& entry = table[i];
        // An entry ends the table only when its id is zero and both of its texts are null.
        if (entry.id == 0 && !(entry.*first) && !(entry.*second)) {
            return copy;
        }
        copy.push_back(Copy{entry.id, textOrEmpty(entry.*first), textOrEmpty(entry.*second)});
    }
    // None is also the result when kMaxTableEntries entries pass without an end, so the caller
    // cannot tell that case from a missing table.
    return std::nullopt;
}

} // namespace

std::optional<std::vector<PanelControlEntry>> copyControls(const PanelControl* controls) {
    return copyTable<PanelControlEntry>(controls, &PanelControl::label, &PanelControl::controlType);
}

std::optional<std::vector<PanelDataEntry>> copyData(const PanelData* data) {
    return copyTable<PanelDataEntry>(data, &PanelData::name, &PanelData::dataType);
}

void* Panel::instance() const {
    if (viewedInstance) {
        return viewedInstance;
    }
    // Without a viewed instance, the instance is the data entry with id 0, or null when there is
    // none.
    const auto found = dataById.find(0);
    return found != dataById.end() ? found->second : nullptr;
}

void* Panel::value(std::uint32_t id) const {
    // With no get callback this gives null, and setNumber gives 0 with no set callback; the module
    // is not called in either case.
    return get ? get(instance(), id) : nullptr;
}

int Panel::setNumber(std::uint32_t id, double number) const {
    return set ? set(instance(), id, &number) : 0;
}

} // namespace vantorel::standin
