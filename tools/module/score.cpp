// Compiler of the score notation described in score.h.
#include "score.h"

#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Turns the score text into a Module in one pass over its statements. The text is first cut into
// statements of words; the compiler then acts on each by its first word and keeps what it defines
// in maps. Names are looked up at once, so phrases and aliases must precede the tracks that use
// them, tracks the patterns, and patterns the order list. A track is expanded to its 64 rows when
// it is read; the last step copies tracks into patterns and adds tempo and speed. Compiler errors
// give the line where the statement starts, even if the bad word is on a continuation line.
struct Statement {
    int Line = 0;
    std::vector<std::string> Words; // quoted text stays one word, without its quotes
};

// A cell plus two marks that DoTrack settles once the whole track is laid out. HasInstrument tells
// a sample written on the note from one the track supplies. Only Value reaches the module.
struct Row {
    Cell Value;
    bool RepeatEffect = false; // '='
    bool HasInstrument = false;
};

std::runtime_error Fault(int line, const std::string& what) {
    return std::runtime_error("tune line " + std::to_string(line) + ": " + what);
}

std::vector<Statement> SplitStatements(const std::string& text) {
    std::vector<Statement> out;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (size_t hash = line.find('#'); hash != std::string::npos) {
            // A '#' inside a note (C#2) is no comment: only one after a blank or at the start.
            size_t at = hash;
            // In "C#2 # bass" the first '#' follows a letter, so the search moves on to the
            // second, which follows a blank and starts the comment.
            while (at != std::string::npos && at > 0 && line[at - 1] != ' ' &&
                   line[at - 1] != '\t') {
                at = line.find('#', at + 1);
            }
            if (at != std::string::npos) {
                line.erase(at);
            }
        }
        // Must be read before the words are split off, since the leading blank is lost there.
        const bool continues = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        std::vector<std::string> words;
        for (size_t i = 0; i < line.size();) {
            // Counting '\r' as a blank lets files with CRLF line ends read the same.
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
            } else if (line[i] == '"') {
                size_t end = line.find('"', i + 1);
                if (end == std::string::npos) {
                    throw Fault(number, "unterminated quote");
                }
                words.push_back(line.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                size_t end = line.find_first_of(" \t\r", i);
                end = end == std::string::npos ? line.size() : end;
                words.push_back(line.substr(i, end - i));
                i = end;
            }
        }
        // Blank and comment lines vanish here, so they may stand between a statement and its
        // continuation. It also means each statement has at least one word, which Do relies on.
        if (words.empty()) {
            continue;
        }
        if (continues) {
            if (out.empty()) {
                throw Fault(number, "a continuation line with no statement before it");
            }
            out.back().Words.insert(out.back().Words.end(), words.begin(), words.end());
        } else {
            out.push_back({number, words});
        }
    }
    return out;
}

// Accepts the text only if it is a number from end to end: stoi reads 12 from "12x", but used is
// then 2 and not 3. A failed or overflowing conversion sets used to 0 and ends in the same error.
int Number(int line, const std::string& text, int lo, int hi) {
    size_t used = 0;
    int v = 0;
    try {
        v = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || v < lo || v > hi) {
        throw Fault(line, "\"" + text + "\" is not a number in " + std::to_string(lo) + ".." +
                              std::to_string(hi));
    }
    return v;
}

// Each digit shifts the value by four bits: "4a" is 4 * 16 + 10 = 74. ParseRow passes one or two
// digits, so the result stays within 0..255.
int Hex(int line, const std::string& text) {
    int v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) {
            throw Fault(line, "\"" + text + "\" is not hexadecimal");
        }
        v = v * 16 + d;
    }
    return v;
}

// Effects that ProTracker plays, with the parameters that make sense for them.
void CheckEffect(int line, int effect, int param) {
    switch (effect) {
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
        throw Fault(line, "effect " + std::to_string(effect) + " is not used in this module");
    case 0xc:
        if (param > 64) {
            throw Fault(line, "volume above 64");
        }
        break;
    case 0xa:
        // The high digit slides up and the low digit down, so A40 and A04 pass and A44 is refused.
        if ((param >> 4) && (param & 15)) {
            throw Fault(line, "a volume slide goes either up or down");
        }
        break;
    case 0xe:
        if ((param >> 4) == 0x8) {
            throw Fault(line, "E8x is not used in this module");
        }
        break;
    case 0xf:
        if (param == 0) {
            throw Fault(line, "F00 would stop the song");
        }
        break;
    default:
        break;
    }
}

// Holds the state of one score while it is read. Nothing is reset, so each score needs its own
// object.
class Compiler {
  public:
    Module Run(const std::string& text) {
        for (const Statement& s : SplitStatements(text)) {
            Do(s);
        }
        return Finish();
    }

  private:
    Module module_;
    // 125 and 6 are what a ProTracker player starts with, so Finish writes nothing for them.
    // tempoLine_ is the line to blame if a changed value finds no room.
    int tempo_ = 125, speed_ = 6, tempoLine_ = 0;
    std::map<std::string, std::string> aliases_;
    std::map<std::string, std::vector<std::string>> phrases_;
    std::map<std::string, std::vector<Row>> tracks_;
    // Pattern number to the track names of its channels, "-" for a silent one. The map is sorted,
    // so its last key is the highest pattern number.
    std::map<int, std::array<std::string, Channels>> patterns_;
    int orderLine_ = 0;

    void Do(const Statement& s) {
        const std::vector<std::string>& w = s.Words;
        const std::string& what = w[0];
        auto need = [&](size_t count) {
            if (w.size() < count) {
                throw Fault(s.Line, what + ": too few words");
            }
        };
        if (what == "title") {
            need(2);
            module_.Title = w[1];
            if (w[1].size() > 20) {
                throw Fault(s.Line, "title longer than 20 characters");
            }
        } else if (what == "tempo") {
            need(2);
            // Tempo and speed share effect F, where parameters below 32 mean speed and the rest
            // tempo. The two ranges here must not overlap.
            tempo_ = Number(s.Line, w[1], 32, 255);
            tempoLine_ = s.Line;
        } else if (what == "speed") {
            need(2);
            speed_ = Number(s.Line, w[1], 1, 31);
            tempoLine_ = s.Line;
        } else if (what == "sample") {
            DoSample(s);
        } else if (what == "alias") {
            need(3);
            // Kept as text and parsed on each use, so a bad alias is reported at the track that
            // uses it. A later alias of the same name replaces this one for the tracks that
            // follow.
            aliases_[w[1]] = w[2];
        } else if (what == "def") {
            need(2);
            // Words are stored as written; brackets, counts and transposition are worked out when
            // a track uses the phrase. With no words after the name the phrase is empty and adds
            // no rows.
            phrases_[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
        } else if (what == "track") {
            DoTrack(s);
        } else if (what == "pattern") {
            need(2 + Channels);
            int n = Number(s.Line, w[1], 0, 63);
            for (int c = 0; c < Channels; ++c) {
                const std::string& name = w[static_cast<size_t>(2 + c)];
                // Tracks are never removed, so this check is what lets Finish look the name up
                // without failing.
                if (name != "-" && !tracks_.count(name)) {
                    throw Fault(s.Line, "no track " + name);
                }
                patterns_[n][static_cast<size_t>(c)] = name;
            }
        } else if (what == "order") {
            orderLine_ = s.Line;
            for (size_t i = 1; i < w.size(); ++i) {
                int n = Number(s.Line, w[i], 0, 63);
                if (!patterns_.count(n)) {
                    throw Fault(s.Line, "order names pattern " + w[i] + ", which is not defined");
                }
                // Entries are appended, so several order statements join into one list.
                module_.Orders.push_back(n);
            }
        } else {
            throw Fault(s.Line, "unknown statement " + what);
        }
    }

    void DoSample(const Statement& s) {
        const std::vector<std::string>& w = s.Words;
        if (w.size() < 3) {
            throw Fault(s.Line, "sample: slot and name expected");
        }
        // The score counts slots from 1, the array from 0. The reference writes straight into the
        // module.
        SampleSlot& slot = module_.Samples[static_cast<size_t>(Number(s.Line, w[1], 1, 31) - 1)];
        if (!slot.Name.empty() || !slot.Sample.Data.empty()) {
            throw Fault(s.Line, "slot " + w[1] + " is given twice");
        }
        if (w[2].size() > 22) {
            throw Fault(s.Line, "sample name longer than 22 characters");
        }
        slot.Name = w[2];
        // Name only: the slot has no sound and just carries text in the module's sample list.
        if (w.size() == 3) {
            slot.Volume = 0;
            return;
        }
        std::map<std::string, std::string> params;
        // Word 3 is the kind of sound, so settings start at word 4. Volume and finetune belong to
        // the slot header; the rest go to Synthesise, and emplace refuses a second value for the
        // same name.
        for (size_t i = 4; i < w.size(); ++i) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                throw Fault(s.Line, "\"" + w[i] + "\" is no name=value");
            }
            std::string name = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            if (name == "volume") {
                slot.Volume = Number(s.Line, value, 0, 64);
            } else if (name == "finetune") {
                slot.Finetune = Number(s.Line, value, -8, 7);
            } else if (!params.emplace(name, value).second) {
                throw Fault(s.Line, name + " is given twice");
            }
        }
        try {
            slot.Sample = Synthesise(w[3], params);
        } catch (const std::runtime_error& e) {
            // Rethrown to add the line number, which Synthesise isn't given.
            throw Fault(s.Line, e.what());
        }
    }

    // Works in two stages: Expand lays out all rows, then the loop fills in what a row can't know
    // by itself, the track's sample and the effect of the row before.
    void DoTrack(const Statement& s) {
        const std::vector<std::string>& w = s.Words;
        if (w.size() < 2) {
            throw Fault(s.Line, "track: name expected");
        }
        if (tracks_.count(w[1])) {
            throw Fault(s.Line, "track " + w[1] + " is defined twice");
        }
        size_t first = 2;
        int instrument = 0;
        // An optional "@5" right after the name is the sample for notes that name none; the row
        // tokens then start one word later.
        if (w.size() > 2 && w[2][0] == '@') {
            instrument = Number(s.Line, w[2].substr(1), 1, SampleSlots);
            first = 3;
        }
        std::vector<Row> rows;
        std::vector<std::string> tokens(w.begin() + static_cast<long>(first), w.end());
        Expand(s.Line, Split(tokens), 0, 0, rows);
        if (rows.size() != Rows) {
            throw Fault(s.Line,
                        "track " + w[1] + " has " + std::to_string(rows.size()) + " rows, not 64");
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            Row& row = rows[r];
            // Rows without a note keep Instrument 0, so the channel goes on with the sample it
            // has.
            if (row.Value.Note >= 0 && !row.HasInstrument) {
                if (instrument == 0) {
                    throw Fault(s.Line, "track " + w[1] + " row " + std::to_string(r) +
                                            ": a note without a sample");
                }
                row.Value.Instrument = instrument;
            }
            if (row.RepeatEffect) {
                if (r == 0) {
                    throw Fault(s.Line, "'=' on the first row has no effect to repeat");
                }
                // Rows are settled from the top, so the row above already holds its final effect
                // and '=' can be chained: "C-2v20 = =" sets volume 20 on three rows.
                row.Value.Effect = rows[r - 1].Value.Effect;
                row.Value.Param = rows[r - 1].Value.Param;
            }
        }
        tracks_[w[1]] = rows;
    }

    // Splits '(' off the front and ')' or ')*N' off the back of words.
    static std::vector<std::string> Split(const std::vector<std::string>& words) {
        std::vector<std::string> out;
        for (std::string w : words) {
            // The size test leaves a lone "(" whole, to be pushed as a word of its own below.
            while (w.size() > 1 && w[0] == '(') {
                out.push_back("(");
                w.erase(0, 1);
            }
            std::vector<std::string> tail;
            // Peels closing brackets from the back and puts each in front of the tail, which
            // restores their order: "C-1)*2)*3" gives "C-1", ")*2", ")*3". Only digits and stars
            // may follow a bracket, otherwise the word is left as it is.
            for (;;) {
                size_t close = w.rfind(')');
                if (close == std::string::npos || close == 0 ||
                    w.find_first_not_of("0123456789*", close + 1) != std::string::npos) {
                    break;
                }
                tail.insert(tail.begin(), w.substr(close));
                w.erase(close);
            }
            out.push_back(w);
            out.insert(out.end(), tail.begin(), tail.end());
        }
        return out;
    }

    // Cuts the count off the token and returns it: "C-1*4" becomes "C-1" and 4. Without a star the
    // token is unchanged and counts once.
    static int Repeats(int line, std::string& token) {
        size_t star = token.rfind('*');
        if (star == std::string::npos) {
            return 1;
        }
        if (star == 0) {
            throw Fault(line, "\"" + token + "\": nothing to repeat");
        }
        int n = Number(line, token.substr(star + 1), 1, 64);
        token.erase(star);
        return n;
    }

    // Appends the rows of the tokens to out, calling itself for brackets and, through Single, for
    // phrases. Both add to depth, so the limit ends a phrase that uses itself.
    void Expand(int line, const std::vector<std::string>& tokens, int transpose, int depth,
                std::vector<Row>& out) {
        if (depth > 16) {
            throw Fault(line, "phrases nest too deep (a phrase that uses itself?)");
        }
        for (size_t i = 0; i < tokens.size(); ++i) {
            std::string token = tokens[i];
            if (token == "(") {
                int level = 1;
                size_t j = i + 1;
                for (; j < tokens.size(); ++j) {
                    // An opening bracket is a bare "(", but a closing one may carry its count, as
                    // in ")*2", so only its first character is compared. Level falls to 0 at the
                    // bracket that matches the one at i.
                    level += tokens[j] == "(" ? 1 : tokens[j][0] == ')' ? -1 : 0;
                    if (level == 0) {
                        break;
                    }
                }
                if (j == tokens.size()) {
                    throw Fault(line, "'(' without ')'");
                }
                // A copy, because Repeats shortens the token it is given.
                std::string close = tokens[j];
                int n = Repeats(line, close);
                std::vector<std::string> inner(tokens.begin() + static_cast<long>(i) + 1,
                                               tokens.begin() + static_cast<long>(j));
                for (int k = 0; k < n; ++k) {
                    Expand(line, inner, transpose, depth + 1, out);
                }
                // Lands on the closing bracket; the loop's own step then moves past it.
                i = j;
                continue;
            }
            if (token[0] == ')') {
                throw Fault(line, "')' without '('");
            }
            // The count is taken off before the token is looked up, so it works on phrases and
            // aliases as well as notes: "$riff*2" expands the phrase twice.
            int n = Repeats(line, token);
            for (int k = 0; k < n; ++k) {
                Single(line, token, transpose, depth, out);
            }
        }
    }

    void Single(int line, const std::string& token, int transpose, int depth,
                std::vector<Row>& out) {
        if (token[0] == '$') {
            std::string name = token.substr(1);
            int shift = 0;
            // The name ends at the first '+' or '-', so a phrase whose name contains either can't
            // be reached.
            size_t sign = name.find_first_of("+-");
            if (sign != std::string::npos) {
                shift = Number(line, name.substr(sign + 1), 0, 35) * (name[sign] == '-' ? -1 : 1);
                name.erase(sign);
            }
            auto it = phrases_.find(name);
            if (it == phrases_.end()) {
                throw Fault(line, "no phrase " + name);
            }
            // Shifts add up through nested phrases: "$riff-12" inside a phrase used with +7 plays
            // 5 semitones down.
            Expand(line, Split(it->second), transpose + shift, depth + 1, out);
            return;
        }
        if (auto it = aliases_.find(token); it != aliases_.end()) {
            // An alias is parsed with no shift, so its note stays as written even inside a
            // transposed phrase.
            out.push_back(ParseRow(line, it->second, 0));
            return;
        }
        out.push_back(ParseRow(line, token, transpose));
    }

    // Reads one row: a rest, a repeat mark, or a note or '-' followed by parts such as "@3" and
    // "v40". A part runs up to the next '@', 'v' or ':'.
    static Row ParseRow(int line, const std::string& token, int transpose) {
        Row row;
        if (token == ".") {
            return row;
        }
        if (token == "=") {
            row.RepeatEffect = true;
            return row;
        }
        size_t i = 0;
        if (token[0] == '-') {
            i = 1;
        } else {
            static const std::string Names = "C-C#D-D#E-F-F#G-G#A-A#B-";
            // The table has two characters per semitone, so half the position is the semitone:
            // "F#2" is found at 12, giving 6 + 12 = 18. An odd position means the match straddles
            // two names, as "#D" would.
            size_t at = token.size() >= 3 ? Names.find(token.substr(0, 2)) : std::string::npos;
            if (at == std::string::npos || at % 2 || token[2] < '1' || token[2] > '3') {
                throw Fault(line, "\"" + token + "\" is no row (note, '.', '=', '-' or $phrase)");
            }
            int note = static_cast<int>(at / 2) + 12 * (token[2] - '1') + transpose;
            if (note < 0 || note >= NoteCount) {
                throw Fault(line, token + " transposed by " + std::to_string(transpose) +
                                      " leaves C-1..B-3");
            }
            row.Value.Note = note;
            i = 3;
        }
        bool volume = false, effect = false;
        while (i < token.size()) {
            char tag = token[i];
            size_t end = token.find_first_of("@v:", i + 1);
            end = end == std::string::npos ? token.size() : end;
            std::string arg = token.substr(i + 1, end - i - 1);
            // A sample needs a note to go with it and may be given once, so "-@3" is an error.
            if (tag == '@' && row.Value.Note >= 0 && !row.HasInstrument) {
                row.Value.Instrument = Number(line, arg, 1, SampleSlots);
                row.HasInstrument = true;
            } else if (tag == 'v' && !volume && !effect) {
                row.Value.Effect = 0xc;
                row.Value.Param = Number(line, arg, 0, 64);
                volume = true;
            } else if (tag == ':' && !volume && !effect && arg.size() == 3) {
                row.Value.Effect = Hex(line, arg.substr(0, 1));
                row.Value.Param = Hex(line, arg.substr(1));
                effect = true;
            } else {
                throw Fault(line, "\"" + token + "\": bad or repeated part at \"" +
                                      token.substr(i) + "\"");
            }
            i = end;
        }
        // '-' stands for a row without a note; a row that does nothing at all is written '.'.
        if (token[0] == '-' && !volume && !effect) {
            throw Fault(line, "\"" + token + "\": '-' needs a volume or an effect");
        }
        CheckEffect(line, row.Value.Effect, row.Value.Param);
        return row;
    }

    Module Finish() {
        if (module_.Orders.empty()) {
            throw std::runtime_error("tune: no order list");
        }
        // The order list is not empty and each entry was checked against patterns_, so there is a
        // last element to read.
        const int highest = patterns_.rbegin()->first;
        // Numbers the score skips become empty patterns, so a pattern's number is also its index.
        module_.Patterns.assign(static_cast<size_t>(highest) + 1, Pattern{});
        for (const auto& [n, names] : patterns_) {
            Pattern& p = module_.Patterns[static_cast<size_t>(n)];
            for (int c = 0; c < Channels; ++c) {
                if (names[static_cast<size_t>(c)] == "-") {
                    continue;
                }
                const std::vector<Row>& rows = tracks_.at(names[static_cast<size_t>(c)]);
                for (int r = 0; r < Rows; ++r) {
                    p[static_cast<size_t>(r)][static_cast<size_t>(c)] =
                        rows[static_cast<size_t>(r)].Value;
                }
            }
        }
        // Tempo and speed go into free effect columns of the first row the song plays.
        auto& first = module_.Patterns[static_cast<size_t>(module_.Orders[0])][0];
        // Takes the first channel whose effect column is empty. The setting lives in the pattern
        // itself, so it is applied again whenever the song returns to this pattern.
        auto put = [&](int param) {
            for (Cell& cell : first) {
                if (cell.Effect == 0 && cell.Param == 0) {
                    cell.Effect = 0xf;
                    cell.Param = param;
                    return;
                }
            }
            throw Fault(tempoLine_, "no free effect column on the first row for tempo or speed");
        };
        if (speed_ != 6) {
            put(speed_);
        }
        if (tempo_ != 125) {
            put(tempo_);
        }
        // Also catches an F effect the score put on this row itself: F03 there with the speed left
        // at 6 is an error, while F06 passes. Parameters from 32 up are tempo and are not
        // compared.
        for (const Cell& cell : first) {
            if (cell.Effect == 0xf && cell.Param < 32 && cell.Param != speed_) {
                throw Fault(orderLine_, "the first row sets another speed");
            }
        }
        return module_;
    }
};

} // namespace

// A new Compiler for each call, so nothing carries over from one score to the next.
Module CompileScore(const std::string& text) {
    return Compiler().Run(text);
}
