/*
 * Collects the comments of a pattern source and attaches them to the records of a loaded pattern
 * set. ReadPatternNotes scans the source as plain text, gathering comment lines until a header
 * claims them. NotesOfLoaded also loads the source as a pattern set, matches records by signature
 * to learn their source names, and looks the comments up under those names.
 */
#include "pattern/patternnotes.h"

#include "platform/exceptions.h"
#include "platform/files.h"
#include "pattern/patternset.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace dw {

namespace {

bool IsRule(std::string_view text) {
    return text.starts_with("----") || text.starts_with("====");
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // The stream is opened in binary mode, so a line ending in CR LF still carries its "\r" here.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::map<std::string, std::string> ReadPatternNotes(const std::string& sourcePath) {
    std::map<std::string, std::string> notes;
    std::ifstream in(sourcePath, std::ios::binary);
    std::string comment;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = Trimmed(line);
        if (text.starts_with(';')) {
            const std::string_view words = Trimmed(text.substr(1));
            if (words.empty() || IsRule(words)) {
                comment.clear(); // a paragraph break or a section rule: what follows is its own
            } else {
                comment += comment.empty() ? "" : " ";
                comment += words;
            }
        } else if (text.starts_with('#')) {
            const std::string name(Trimmed(text.substr(1)));
            if (!name.empty() && !comment.empty()) {
                // emplace keeps the first comment when a name occurs twice.
                notes.emplace(name, comment);
            }
            comment.clear();
        } else if (text.empty()) {
            comment.clear();
        }
    }
    return notes;
}

std::map<std::string, std::string> NotesOfLoaded(const PatternSet& loaded,
                                                 const std::string& sourcePath) {
    std::map<std::string, std::string> notes;
    if (!FileExists(sourcePath)) {
        return notes;
    }
    PatternSet source;
    try {
        source = LoadPatternSet(sourcePath);
    } catch (const Exception&) {
        return notes; // a broken source costs the comments, never the run
    }
    std::map<std::string, std::string> nameBySignature;
    for (const auto& m : source.MatchList) {
        // Of several source records with the same signature, the first one gives the name.
        nameBySignature.emplace(m->Signature(), m->Name);
    }
    const std::map<std::string, std::string> comments = ReadPatternNotes(sourcePath);
    for (const auto& m : loaded.MatchList) {
        const auto name = nameBySignature.find(m->Signature());
        if (name == nameBySignature.end()) {
            continue;
        }
        const auto comment = comments.find(name->second);
        // The key is the loaded record's name, the text starts with the source's name; a record
        // without a comment still gets that name alone.
        notes[m->Name] =
            comment == comments.end() ? name->second : name->second + ": " + comment->second;
    }
    return notes;
}

std::string PatternSourceOf(const std::string& patternFile) {
    // Only the last extension is replaced: "a.b.dat" becomes "a.b.Sav", and a name without one
    // gets ".Sav" added.
    return std::filesystem::path(patternFile).replace_extension(".Sav").string();
}

} // namespace dw
