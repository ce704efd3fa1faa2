/*
 * Finds out where a value in 16-bit x86 code comes from and what is done with it, above all date
 * values. The constructor sweeps the bytes into instructions and collects routine entries and call
 * sites; Walk then interprets a routine with abstract values instead of numbers, and Call folds in
 * the summaries of the routines it calls. OriginOf reads a value in the state before an
 * instruction and resolves open arguments through the callers and open globals through the image's
 * stores. UsesOf marks a register and gathers what is done with the mark. A step budget bounds the
 * work.
 */
#include "fix/provenance.h"

#include "fix/printformat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>

namespace dw::fix {

namespace {

using Insn = exe::DetailedInstruction;
using exe::Operand;

// Kinds of abstract value. Const, Date and Global mean the same in any routine; Frame and Arg are
// relative to the routine being walked, so Substitute has to translate them before a caller may
// use them, and Global is left open for GlobalValue to settle.
enum class VK : std::uint8_t {
    Unknown,
    Const,
    Date,   // a value made from a date call (O, F)
    Frame,  // the address of the local [BP+N] of the routine walked
    Arg,    // the value of the argument at [BP+N] of the routine walked, plus Off
    Global, // the value of the word at address N, as every store to it in the image gives it
};

// One word as the walk knows it. Which fields count depends on K: N is the number for Const, the
// BP offset for Frame and Arg, the address for Global. Off is the displacement added to an Arg, or
// 1 for a byte read of a Global. T and D ride along with whatever K says.
struct Val {
    VK K = VK::Unknown;
    std::int64_t N = 0;
    std::int64_t Off = 0;
    ValueOrigin O = ValueOrigin::Unknown;
    DateForm F = DateForm::Other;
    // One half of an unknown word may still be known; -1 means it is not. After MOV AH,2Ah on an
    // unknown AX, Hi is 42 and Lo is -1, which is enough for Interrupt to tell the function.
    int Hi = -1, Lo = -1; // Unknown: the bytes known to be constant
    bool T = false;       // the marked value whose uses are followed
    bool D = false;       // a decimal digit of the marked value (its quotient or rest by 10)
    std::int64_t At = -1; // where a date value was made
    // Tells a value given up at a limit from one found to be unknown: OriginOf reports the first
    // as BoundReached.
    bool Bound = false;   // the walk that made it stopped at its bound

    // T, D, At and Bound are left out on purpose of the comparison: two paths that bring the same
    // value agree even if one of them carries the mark or the date was made at two places. Join
    // merges T, D and Bound itself.
    bool Same(const Val& o) const {
        return K == o.K && N == o.N && Off == o.Off && O == o.O && F == o.F && Hi == o.Hi &&
               Lo == o.Lo;
    }
};

Val Unknown(bool t = false) {
    Val v;
    v.T = t;
    return v;
}
// A digit of the marked value: what a division by 10 leaves of it.
Val Digit() {
    Val v;
    v.D = true;
    return v;
}

// Numbers are kept as 16-bit words, so -1 is held as 0xFFFF and a comparison with N has to use the
// wrapped form.
Val Const(std::int64_t n) {
    Val v;
    v.K = VK::Const;
    v.N = n & 0xFFFF;
    return v;
}
Val Date(ValueOrigin o, DateForm f, std::int64_t at) {
    Val v;
    v.K = VK::Date;
    v.O = o;
    v.F = f;
    v.At = at;
    return v;
}

// Merges what two paths bring to one point. Values that differ become Unknown, known halves
// included, while a mark, a digit or a bound on either side survives, so that a use after the
// merge is still seen. Where two dates agree, the place they were made is taken from a.
Val Join(const Val& a, const Val& b) {
    Val r = a.Same(b) ? a : Unknown();
    r.T = a.T || b.T;
    r.D = a.D || b.D;
    r.Bound = a.Bound || b.Bound;
    return r;
}

// ax cx dx bx sp bp si di
int RegIndex(std::string_view r) {
    static const char* const names[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    for (int i = 0; i < 8; ++i)
        if (r == names[i])
            return i;
    return -1;
}
// al cl dl bl (low) ah ch dh bh (high): the word register and which byte.
int ByteReg(std::string_view r, bool& high) {
    static const char* const lows[] = {"al", "cl", "dl", "bl"};
    static const char* const highs[] = {"ah", "ch", "dh", "bh"};
    for (int i = 0; i < 4; ++i) {
        if (r == lows[i]) {
            high = false;
            return i;
        }
        if (r == highs[i]) {
            high = true;
            return i;
        }
    }
    return -1;
}

// Indexes into State::R. They follow the order of the names in RegIndex; SI and DI are used below
// as plain 6 and 7.
constexpr int AX = 0, CX = 1, DX = 2, BX = 3, SP = 4, BP = 5;

// A memory cell: (space, base, offset). Space 0: a direct address; 1: a local [BP+off];
// 2: through the pointer that the argument [BP+base] holds.
using Key = std::tuple<int, std::int64_t, std::int64_t>;
// Size is 1 or 2 bytes; ReadCell takes a word cell apart when one byte of it is asked for.
struct Cell {
    int Size = 2;
    Val V;
};

// What is known before one instruction. A default State is not Live, meaning that no path has come
// here, and Join takes it as nothing to merge, so pending[at] may be created empty and joined
// into. Stack.back() is the top word. FrameDepth is the stack's size when BP was set, so the next
// word pushed is Stack[FrameDepth], the local [BP-2].
struct State {
    bool Live = false;
    std::array<Val, 8> R;
    std::map<Key, Cell> Mem;
    std::vector<Val> Stack;
    std::size_t FrameDepth = 0;
    int SpHalf = 0; // INC SP / DEC SP pairs
};

State Join(const State& a, const State& b) {
    if (!a.Live)
        return b;
    if (!b.Live)
        return a;
    // The result starts as a. A cell that b lacks, or holds in another size, has no common value:
    // it turns unknown but keeps its mark.
    State r = a;
    for (int i = 0; i < 8; ++i)
        r.R[static_cast<std::size_t>(i)] =
            Join(a.R[static_cast<std::size_t>(i)], b.R[static_cast<std::size_t>(i)]);
    for (auto& [key, cell] : r.Mem) {
        const auto it = b.Mem.find(key);
        if (it == b.Mem.end() || it->second.Size != cell.Size) {
            cell.V = Unknown(cell.V.T);
        } else {
            cell.V = Join(cell.V, it->second.V);
        }
    }
    // Cells that b alone has are taken over just for their mark, with the value unknown, so that a
    // marked local written in one branch is still followed after the branches meet.
    for (const auto& [key, cell] : b.Mem)
        if (cell.V.T && r.Mem.find(key) == r.Mem.end())
            r.Mem[key] = {cell.Size, Unknown(true)};
    // Slots can be paired where both paths pushed as many words; otherwise a's stack stands as it
    // is.
    if (a.Stack.size() == b.Stack.size())
        for (std::size_t i = 0; i < r.Stack.size(); ++i)
            r.Stack[i] = Join(a.Stack[i], b.Stack[i]);
    return r;
}

// A store to a direct address, gathered by WriteCell and weighed by GlobalValue. V is in the terms
// of the routine walked, so an Arg in it has to be resolved with that routine's entry.
struct StoreEvent {
    std::int64_t Address = 0;
    int Size = 2;
    Val V;
    std::int64_t At = 0;
};

// A store through a pointer argument, kept in the callee's terms: Off is the distance from where
// the pointer points. Call replays it on the caller's memory through PointerKey.
struct ArgStore {
    std::int64_t Arg = 0; // the argument's BP offset
    std::int64_t Off = 0;
    int Size = 2;
    Val V;
};

struct CallEvent {
    std::int64_t At = 0;
    std::int64_t Target = -1;
    std::vector<Val> Args; // Args[0] is at [BP+4] in the routine called
};

// What one walk reports. Uses and MarkedGlobals are filled where the request marked something, and
// Before stays empty if the walk never came to the instruction asked for.
struct WalkResult {
    std::vector<StoreEvent> GlobalStores;
    std::set<std::int64_t> Written; // direct addresses written here or in a routine called
    // Ranges that may have been written with values the walk does not know; GlobalValue gives up
    // on an address inside one.
    std::vector<std::pair<std::int64_t, std::int64_t>> GlobalClobbers; // [begin, end)
    std::vector<ArgStore> ArgStores;
    // BP offsets of pointer arguments behind which memory may have been overwritten in an unknown
    // way. Call turns them into unknown cells or clobbers of the caller.
    std::set<std::int64_t> ArgClobbers;
    std::vector<CallEvent> Calls;
    Val Returned;
    bool AnyReturn = false;
    // Bytes of arguments taken off by RET n, the largest n seen in the routine.
    int RetPop = 0;
    std::optional<State> Before; // at the instruction asked for
    std::vector<Use> Uses;
    std::set<std::int64_t> MarkedGlobals;
    bool Bound = false;
};

// What a walk is asked for. The defaults ask for a plain summary: no state kept, nothing marked,
// the arguments symbolic.
struct WalkRequest {
    std::int64_t StateAt = -1; // keep the state before this instruction
    std::int64_t MarkAt = -1;  // mark the register's value right after this instruction
    std::string MarkReg;
    std::int64_t MarkArg = 0; // mark the argument [BP+MarkArg] (0: none)
    std::vector<Val> Args;    // the arguments' values, where the caller's are known
    // Levels of calls already entered; Call and Summary stop following at Limits.CallDepth.
    int Depth = 0;
};

EvidenceStep StepOf(const Insn& i, std::string note) {
    return {i.Plain.Offset, i.Plain.Text, std::move(note)};
}

} // namespace

bool Uses::Has(UseKind kind) const {
    return std::any_of(All.begin(), All.end(), [kind](const Use& u) { return u.Kind == kind; });
}

// Holds the decoded image and the caches of the walks. Code must not change after the constructor,
// since At hands out pointers into it and DirectRefs holds indexes into it.
struct CodeImage::Impl {
    std::string Bytes;
    std::int64_t Base = 0;
    ProvenanceLimits Limits;
    std::optional<std::int64_t> DataAddress; // where Bytes[0] is in the data segment
    exe::Disassembler Decoder;
    std::vector<Insn> Code; // the linear sweep, in the order of the file offsets
    // Direct address -> the sweep's instructions with a memory operand at it (no base, no index).
    std::map<std::int64_t, std::vector<std::size_t>> DirectRefs;
    // Instructions decoded where the sweep went out of step (data between routines).
    mutable std::map<std::int64_t, std::optional<Insn>> Apart;
    std::vector<std::int64_t> Entries;                           // sorted
    std::map<std::int64_t, std::vector<std::int64_t>> CallersOf; // entry -> call sites
    // Finished walks made without marks or known argument values, by entry. GlobalValue also reads
    // the stores of the whole image from here.
    std::map<std::int64_t, std::shared_ptr<WalkResult>> Summaries;
    // Entries being summarized at the moment. A routine that calls itself, directly or through
    // others, meets its own entry here and gets no summary for the inner call.
    std::set<std::int64_t> InProgress;
    std::map<std::int64_t, Val> GlobalValues;
    std::set<std::int64_t> GlobalsInProgress;
    bool AllWalked = false;
    bool AllWalkedCut = false; // the walk of every routine stopped at its bound: addresses unknown
    // The budget shared by a query and the walks nested in it. BoundHit stays set until OriginOf
    // or UsesOf starts a new query, apart from WalkAll, which puts the old value back when it is
    // done.
    int StepLimit = 0;
    int Steps = 0;
    bool BoundHit = false;

    Impl(std::string bytes, std::int64_t base, ProvenanceLimits limits,
         std::optional<std::int64_t> dataAddress)
        : Bytes(std::move(bytes)), Base(base), Limits(limits), DataAddress(dataAddress),
          StepLimit(limits.Steps) {
        Code = Decoder.DecodeDetailed(Bytes, Base);
        // The first byte counts as an entry even if nothing calls it, so the list is never empty.
        std::set<std::int64_t> entries{Base};
        for (std::size_t i = 0; i < Code.size(); ++i) {
            const Insn& in = Code[i];
            for (const Operand& op : in.Operands)
                if (op.Type == Operand::Kind::Mem && op.Base.empty() && op.Index.empty()) {
                    // Addresses are cut to 16 bits like the keys of space 0, so that both can be
                    // compared. The break keeps an instruction from being listed twice.
                    DirectRefs[op.Imm & 0xFFFF].push_back(i);
                    break;
                }
            if (in.Plain.RelativeCall && Holds(in.Plain.Target)) {
                entries.insert(in.Plain.Target);
                CallersOf[in.Plain.Target].push_back(in.Plain.Offset);
            }
            const std::int64_t far = FarTarget(in);
            if (far >= 0) {
                entries.insert(far);
                CallersOf[far].push_back(in.Plain.Offset);
            }
            // PUSH BP / MOV BP,SP
            if (in.Mnemonic == "push" && in.Operands.size() == 1 && in.Operands[0].Reg == "bp" &&
                i + 1 < Code.size() && Code[i + 1].Mnemonic == "mov" &&
                Code[i + 1].Operands.size() == 2 && Code[i + 1].Operands[0].Reg == "bp" &&
                Code[i + 1].Operands[1].Reg == "sp")
                entries.insert(in.Plain.Offset);
        }
        Entries.assign(entries.begin(), entries.end());
    }

    bool Holds(std::int64_t at) const {
        return at >= Base && at < Base + static_cast<std::int64_t>(Bytes.size());
    }

    // A far call's target as a file offset: the segment counts from the stretch's first byte,
    // as an MZ load module's segments do.
    std::int64_t FarTarget(const Insn& in) const {
        if (in.Mnemonic != "lcall" || in.Operands.size() != 2 ||
            in.Operands[0].Type != Operand::Kind::Imm || in.Operands[1].Type != Operand::Kind::Imm)
            return -1;
        // Real-mode segments count in units of 16 bytes: with Base 0x200, a call to 0010:0005 goes
        // to 0x200 + 0x100 + 5 = 0x305.
        const std::int64_t at = Base + in.Operands[0].Imm * 16 + in.Operands[1].Imm;
        return Holds(at) ? at : -1;
    }

    std::int64_t RoutineOf(std::int64_t at) const {
        // upper_bound finds the first entry behind the offset, so the one before it is the nearest
        // at or below. If RoutineBytes were 2000 and that entry lay 3000 bytes back, the walk
        // would start 1000 bytes before the instruction, and RoutineEnd would let it run at most
        // 1000 past it.
        auto it = std::upper_bound(Entries.begin(), Entries.end(), at);
        if (it == Entries.begin())
            return Base;
        --it;
        // No entry within reach: the walk starts half a routine before, so that it runs on as far
        // behind the instruction.
        return std::max(*it, at - Limits.RoutineBytes / 2);
    }
    // The first offset no longer in the routine: the next entry, the end of the bytes, or
    // RoutineBytes on, whichever comes first. The search asks for an entry greater than the
    // argument, so a start that is itself no entry, as RoutineOf may give, works too.
    std::int64_t RoutineEnd(std::int64_t entry) const {
        auto it = std::upper_bound(Entries.begin(), Entries.end(), entry);
        const std::int64_t next =
            it == Entries.end() ? Base + static_cast<std::int64_t>(Bytes.size()) : *it;
        return std::min(next, entry + Limits.RoutineBytes);
    }

    // Looks in the sweep first, then among the instructions decoded on demand. The pointers stay
    // good for the life of the image, since Code does not grow and the nodes of a map do not move.
    // Walk relies on this: it holds on to one instruction while nested walks decode others.
    const Insn* At(std::int64_t at) const {
        const auto it = std::lower_bound(
            Code.begin(), Code.end(), at,
            [](const Insn& in, std::int64_t offset) { return in.Plain.Offset < offset; });
        if (it != Code.end() && it->Plain.Offset == at)
            return &*it;
        if (!Holds(at))
            return nullptr;
        // An empty optional is stored at once and stays there if decoding fails, so a bad offset
        // is tried a single time. 15 bytes is the longest an x86 instruction can be.
        auto [apart, fresh] = Apart.try_emplace(at);
        if (fresh) {
            const std::size_t from = static_cast<std::size_t>(at - Base);
            const auto one =
                Decoder.DecodeDetailed(std::string_view(Bytes).substr(
                                           from, std::min<std::size_t>(15, Bytes.size() - from)),
                                       at);
            if (!one.empty() && one[0].Plain.Valid)
                apart->second = one[0];
        }
        return apart->second ? &*apart->second : nullptr;
    }

    bool Step() {
        // With a StepLimit of n the first n steps succeed and the next one fails, as do the ones
        // after it until Steps is set back.
        if (++Steps > StepLimit) {
            BoundHit = true;
            return false;
        }
        return true;
    }

    // ---- reading and writing operands ----------------------------------------------------

    struct Where {
        bool Ok = false;
        Key K;
    };

    // The cell a memory operand names, where the walk can tell.
    Where CellOf(const State& s, const Operand& op) const {
        if (op.Type != Operand::Kind::Mem || !op.Index.empty())
            return {};
        if (op.Base.empty())
            return {true, Key{0, 0, op.Imm & 0xFFFF}};
        const int b = RegIndex(op.Base);
        if (b < 0)
            return {};
        // The pointer's kind picks the address space. With BP at frame offset 0, [BP-2] is {1, 0,
        // -2}; with BX the constant 0x1234, [BX+4] is {0, 0, 0x1238}; with BX loaded from the
        // argument at [BP+4], [BX+6] is {2, 4, 6}.
        const Val& p = s.R[static_cast<std::size_t>(b)];
        if (p.K == VK::Frame)
            return {true, Key{1, 0, p.N + op.Imm}};
        if (p.K == VK::Const)
            return {true, Key{0, 0, (p.N + op.Imm) & 0xFFFF}};
        if (p.K == VK::Arg)
            return {true, Key{2, p.N, p.Off + op.Imm}};
        return {};
    }

    // Looks for the value in falling order of knowledge: a cell written in this walk, half of such
    // a cell, an argument value given by the request, a word still on the stack, and last a
    // symbolic Arg or Global for Substitute or Resolve to settle. What is left is Unknown. req is
    // null where DateRequest inspects a record.
    Val ReadCell(const State& s, const Key& k, int size, const WalkRequest* req) {
        const bool markArg = req != nullptr && req->MarkArg != 0;
        const std::int64_t markArgAt = req != nullptr ? req->MarkArg : 0;
        const auto it = s.Mem.find(k);
        if (it != s.Mem.end()) {
            if (it->second.Size == size)
                return it->second.V;
            if (it->second.Size == 2 && size == 1)
                return LowByte(it->second.V);
        }
        // The byte may be the upper half of a word cell that starts one byte lower: a word at
        // [BP-4] answers for the byte at [BP-3].
        if (size == 1) {
            auto [space, base, off] = k;
            const auto word = s.Mem.find(Key{space, base, off - 1});
            if (word != s.Mem.end() && word->second.Size == 2)
                return HighByte(word->second.V);
        }
        // A word written in separate bytes, or overlapping a cell one byte up, is not put together
        // again. Its value is unknown, but the mark of either part is kept.
        if (size == 2) {
            auto [space, base, off] = k;
            const auto lo = s.Mem.find(k), hi = s.Mem.find(Key{space, base, off + 1});
            if (lo != s.Mem.end() || hi != s.Mem.end())
                return Unknown((lo != s.Mem.end() && lo->second.V.T) ||
                               (hi != s.Mem.end() && hi->second.V.T));
        }
        const auto& [space, base, off] = k;
        if (space == 1 && off >= 4 && off % 2 == 0 && size == 1 && req != nullptr &&
            static_cast<std::size_t>((off - 4) / 2) < req->Args.size())
            return LowByte(req->Args[static_cast<std::size_t>((off - 4) / 2)]);
        // Needs BP still at its own frame, or the slots would be counted from the wrong place.
        // With the saved BP in Stack[0], FrameDepth is 1 and [BP-4] is slot 1 + (4 / 2 - 1) = 2,
        // the second word pushed after it.
        if (space == 1 && off < 0 && off % 2 == 0 && s.R[BP].K == VK::Frame && s.R[BP].N == 0) {
            // A word pushed after the frame was set up is the local at its place.
            const std::size_t i = s.FrameDepth + static_cast<std::size_t>(-off / 2 - 1);
            if (i < s.Stack.size())
                return size == 2 ? s.Stack[i] : LowByte(s.Stack[i]);
        }
        if (space == 1 && off >= 4 && size == 2) {
            const std::size_t i = static_cast<std::size_t>((off - 4) / 2);
            // A value known from the caller is taken without its mark. The argument that is itself
            // marked stays a symbolic Arg instead, so that it carries T from its first read on.
            if (req != nullptr && off % 2 == 0 && i < req->Args.size() &&
                !(markArg && off == markArgAt)) {
                Val bound = req->Args[i];
                bound.T = false;
                return bound;
            }
            Val v;
            v.K = VK::Arg;
            v.N = off;
            v.T = markArg && off == markArgAt;
            return v;
        }
        // This walk has not stored here, so the word is named by its address and left for
        // GlobalValue, which looks at the stores of the whole image.
        if (space == 0 && size == 2) {
            Val v;
            v.K = VK::Global;
            v.N = off;
            return v;
        }
        if (space == 0 && size == 1) {
            // A byte of a direct address: the word it belongs to, as the image's stores give it.
            Val v;
            v.K = VK::Global;
            v.N = off;
            v.Off = 1; // marks a byte read; resolved as unknown unless the word is a constant
            return v;
        }
        return Unknown();
    }

    // CX of the BIOS clock holds century and year as two BCD bytes, so 0x1995 gives the year 0x95
    // here and the century 0x19 in HighByte. Two-digit forms pass unchanged; the remaining dates
    // keep their origin with the form Other.
    static Val LowByte(const Val& v) {
        if (v.K == VK::Const)
            return Const(v.N & 0xFF);
        if (v.K == VK::Date && v.F == DateForm::ClockCx) {
            Val r = v;
            r.F = DateForm::BcdYear;
            return r;
        }
        if (v.K == VK::Date && (v.F == DateForm::BcdYear || v.F == DateForm::TwoDigits))
            return v;
        if (v.K == VK::Unknown && v.Lo >= 0)
            return Const(v.Lo);
        Val r = v.K == VK::Date ? v : Unknown(v.T);
        if (r.K == VK::Date)
            r.F = DateForm::Other;
        r.T = v.T;
        r.D = v.D;
        return r;
    }
    // The counterpart of LowByte. A two-digit year, which LowByte passes unchanged, comes out of
    // the high half as a date of form Other.
    static Val HighByte(const Val& v) {
        if (v.K == VK::Const)
            return Const((v.N >> 8) & 0xFF);
        if (v.K == VK::Date && v.F == DateForm::ClockCx) {
            Val r = v;
            r.F = DateForm::Century;
            return r;
        }
        if (v.K == VK::Unknown && v.Hi >= 0)
            return Const(v.Hi);
        Val r = v.K == VK::Date ? v : Unknown(v.T);
        if (r.K == VK::Date)
            r.F = DateForm::Other;
        r.T = v.T;
        r.D = v.D;
        return r;
    }

    // A byte name is cut out of its word register. A name that is neither, such as a segment
    // register, reads as Unknown.
    Val ReadReg(const State& s, std::string_view name) const {
        const int w = RegIndex(name);
        if (w >= 0)
            return s.R[static_cast<std::size_t>(w)];
        bool high = false;
        const int b = ByteReg(name, high);
        if (b < 0)
            return Unknown();
        const Val& v = s.R[static_cast<std::size_t>(b)];
        return high ? HighByte(v) : LowByte(v);
    }

    // A word write replaces the register. A byte write has to be merged with what the other half
    // holds, case by case below, because State keeps one value per word register.
    static void WriteReg(State& s, std::string_view name, Val v) {
        const int w = RegIndex(name);
        if (w >= 0) {
            s.R[static_cast<std::size_t>(w)] = v;
            return;
        }
        bool high = false;
        const int b = ByteReg(name, high);
        if (b < 0)
            return; // a segment register
        Val& r = s.R[static_cast<std::size_t>(b)];
        if (v.K == VK::Const && r.K == VK::Const) {
            // Both halves are known, so the word is put together: 0x1234 with 0x2A written to the
            // high byte gives 0x2A34, written to the low byte 0x122A.
            r = Const(high ? (r.N & 0xFF) | (v.N << 8) : (r.N & 0xFF00) | v.N);
            return;
        }
        if (high && v.K == VK::Const && v.N == 0 && r.K == VK::Date) {
            return; // XOR AH,AH / MOV AH,0 after a byte: the byte widened
        }
        if (!high && v.K == VK::Date) {
            r = v; // a byte date value: the word holds it once the high byte is cleared
            return;
        }
        // The word is unknown as a whole, but its halves are tracked. An unknown AL written into
        // AX = 0x1234 leaves Hi 0x12 and Lo -1, and a later HighByte still yields 0x12.
        Val n = Unknown(v.T);
        if (r.K == VK::Unknown) {
            n.Hi = r.Hi;
            n.Lo = r.Lo;
        } else if (r.K == VK::Const) {
            n.Hi = static_cast<int>((r.N >> 8) & 0xFF);
            n.Lo = static_cast<int>(r.N & 0xFF);
        } else {
            n.Hi = n.Lo = -1;
        }
        (high ? n.Hi : n.Lo) = v.K == VK::Const ? static_cast<int>(v.N) : -1;
        r = n;
    }

    Val Read(const State& s, const Operand& op, const WalkRequest& req) {
        switch (op.Type) {
        case Operand::Kind::Reg:
            return ReadReg(s, op.Reg);
        case Operand::Kind::Imm:
            return Const(op.Imm);
        case Operand::Kind::Mem: {
            const Where w = CellOf(s, op);
            if (!w.Ok)
                return Unknown();
            return ReadCell(s, w.K, op.Size == 1 ? 1 : 2, &req);
        }
        case Operand::Kind::None:
            break;
        }
        return Unknown();
    }

    // Puts a cell in the state and reports the store outwards. Locals, space 1, end with the
    // routine and stay in the state. Direct addresses go to Written and GlobalStores, stores
    // through an argument to ArgStores, where GlobalValue and the callers find them.
    void WriteCell(State& s, WalkResult& out, const Key& k, int size, const Val& v,
                   std::int64_t at) {
        auto [space, base, off] = k;
        // A word written over half of another cell ends that cell.
        s.Mem.erase(Key{space, base, off + 1});
        if (size == 2)
            s.Mem.erase(Key{space, base, off - 1});
        s.Mem[k] = {size, v};
        if (space == 0) {
            out.Written.insert(off);
            out.GlobalStores.push_back({off, size, v, at});
            if (v.T)
                out.MarkedGlobals.insert(off);
        } else if (space == 2) {
            out.ArgStores.push_back({base, off, size, v});
        }
    }

    void Write(State& s, WalkResult& out, const Operand& op, const Val& v, const Insn& in) {
        if (op.Type == Operand::Kind::Reg) {
            WriteReg(s, op.Reg, v);
            return;
        }
        if (op.Type != Operand::Kind::Mem)
            return;
        const Where w = CellOf(s, op);
        if (w.Ok) {
            WriteCell(s, out, w.K, op.Size == 1 ? 1 : 2, v, in.Plain.Offset);
            return;
        }
        // A marked value stored through a pointer the walk cannot place would drop out of sight,
        // so the store itself is reported.
        if (v.T)
            out.Uses.push_back(
                {UseKind::Unfollowed, StepOf(in, "stored where the walk cannot follow")});
    }

    // ---- arithmetic on abstract values -------------------------------------------------------

    static bool ClockDigits(const Val& v) {
        // The clock delivers the year in BCD, which a program has to decode by arithmetic. This
        // picks the values for which Arith and the MUL branch of Execute follow the decoding.
        return v.K == VK::Date && v.O == ValueOrigin::BiosClock &&
               (v.F == DateForm::BcdYear || v.F == DateForm::TwoDigits);
    }

    // dest op src for the two-operand arithmetic instructions; the use is recorded by the caller.
    static Val Arith(const std::string& m, const Val& a, const Val& b) {
        if (a.K == VK::Const && b.K == VK::Const) {
            const std::int64_t x = a.N, y = b.N;
            if (m == "add")
                return Const(x + y);
            if (m == "sub")
                return Const(x - y);
            if (m == "and")
                return Const(x & y);
            if (m == "or")
                return Const(x | y);
            if (m == "xor")
                return Const(x ^ y);
            if (m == "shl" || m == "sal")
                return Const(x << (y & 15));
            if (m == "shr")
                return Const(x >> (y & 15));
            return Unknown();
        }
        if ((m == "add" || m == "sub") && b.K == VK::Const) {
            // A subtraction becomes the addition of the two's complement, so SUB 1900 and ADD
            // 0xF894 look alike: 65536 - 1900 = 63636 = 0xF894. That takes FullYear to Since1900,
            // and adding 1900 takes it back.
            const std::int64_t d = m == "add" ? b.N : (-b.N) & 0xFFFF;
            if (a.K == VK::Date) {
                Val r = a;
                if (a.F == DateForm::FullYear && d == 0xF894)
                    r.F = DateForm::Since1900;
                else if (a.F == DateForm::Since1900 && d == 1900)
                    r.F = DateForm::FullYear;
                else if (!ClockDigits(a))
                    r.F = DateForm::Other;
                else
                    r.F = DateForm::TwoDigits;
                return r;
            }
            if (a.K == VK::Frame || a.K == VK::Arg) {
                // A pointer keeps its identity and moves. The displacement is signed, so adding
                // 0xFFFE moves it back by 2.
                Val r = a;
                (a.K == VK::Frame ? r.N : r.Off) += static_cast<std::int16_t>(d);
                return r;
            }
            return Unknown();
        }
        // The clock's two BCD digits decoded into a number: shifts, masks, x10 and the sum of
        // the two digits keep it today's two-digit year.
        const bool digitsA = ClockDigits(a) || a.K == VK::Const;
        const bool digitsB = ClockDigits(b) || b.K == VK::Const;
        if (digitsA && digitsB && (ClockDigits(a) || ClockDigits(b)) &&
            (m == "add" || m == "and" || m == "shr" || m == "shl" || m == "sar" || m == "or")) {
            // Decoding BCD 0x95 goes through here step by step: SHR by 4 gives 9, times 10 gives
            // 90, AND 0Fh on a copy gives 5, and 90 + 5 = 95. The value counts as the two-digit
            // year throughout, also while it is a single digit.
            Val r = ClockDigits(a) ? a : b;
            r.F = DateForm::TwoDigits;
            r.T = false;
            return r;
        }
        // Another mixture with a date is still made from that date, but its form is lost. The mark
        // ends, since Execute records the arithmetic as a use.
        if (a.K == VK::Date || b.K == VK::Date) {
            Val r = a.K == VK::Date ? a : b;
            r.F = DateForm::Other;
            r.T = false;
            return r;
        }
        return Unknown();
    }

    // ---- the walk ----------------------------------------------------------------------------

    // The effect of a routine on its caller: what it stores through its arguments, what it
    // returns, how many bytes of arguments it takes off the stack.
    std::shared_ptr<WalkResult> Summary(std::int64_t entry, int depth) {
        const auto it = Summaries.find(entry);
        if (it != Summaries.end())
            return it->second;
        // Null tells the caller to treat the routine as not followed: it is being summarized
        // further up the chain, or it lies too deep.
        if (InProgress.count(entry) != 0 || depth > Limits.CallDepth)
            return nullptr;
        InProgress.insert(entry);
        WalkRequest req;
        req.Depth = depth;
        auto result = std::make_shared<WalkResult>(Walk(entry, req));
        InProgress.erase(entry);
        // A walk cut short lacks stores and returns, so it is handed back with Bound set but not
        // kept for later callers.
        if (!result->Bound)
            Summaries[entry] = result;
        return result;
    }

    // An argument value of the routine called put in the caller's terms.
    static Val Substitute(const Val& v, const std::vector<Val>& args) {
        if (v.K == VK::Arg) {
            // [BP+4] is args[0] and [BP+6] is args[1], so a callee's Arg with N 6 and Off 2
            // becomes args[1] plus 2.
            const std::size_t i = static_cast<std::size_t>((v.N - 4) / 2);
            if (v.N >= 4 && v.N % 2 == 0 && i < args.size()) {
                Val a = args[i];
                if (v.Off != 0)
                    a = Arith("add", a, Const(v.Off));
                return a;
            }
            return Unknown();
        }
        // An address in the callee's frame means nothing once the callee has returned.
        if (v.K == VK::Frame)
            return Unknown();
        Val r = v;
        r.T = false;
        return r;
    }

    // Where a pointer argument points, as a cell key with offset off added.
    static std::optional<Key> PointerKey(const Val& p, std::int64_t off) {
        if (p.K == VK::Const)
            return Key{0, 0, (p.N + off) & 0xFFFF};
        if (p.K == VK::Frame)
            return Key{1, 0, p.N + off};
        if (p.K == VK::Arg)
            return Key{2, p.N, p.Off + off};
        return std::nullopt;
    }

    // A register record passed to the compiler's interrupt routine: the function in its AH,
    // the interrupt number a constant argument, or the routine's own MOV AL,n.
    struct PendingWrite {
        Key K;
        Val V;
    };

    std::vector<PendingWrite> DateRequest(State& s, WalkResult& out, const Insn& in,
                                          const std::vector<Val>& args, std::int64_t target) {
        // The results are handed back instead of written at once: Call applies them after it has
        // dealt with the callee's other effects, which would otherwise wipe them out.
        std::vector<PendingWrite> writes;
        std::optional<std::int64_t> intNo;
        for (const Val& a : args)
            if (a.K == VK::Const && (a.N == 0x21 || a.N == 0x1A))
                intNo = a.N;
        if (!intNo && target >= 0) {
            // With no interrupt number among the arguments it may be fixed inside the routine, so
            // the routine's first three instructions are searched for MOV AL,n.
            const Insn* first = At(target);
            for (int k = 0; k < 3 && first != nullptr; ++k) {
                if (first->Mnemonic == "mov" && first->Operands.size() == 2 &&
                    first->Operands[0].Reg == "al" && first->Operands[1].Type == Operand::Kind::Imm)
                    intNo = first->Operands[1].Imm;
                first = At(first->Plain.Offset + first->Plain.Size);
            }
        }
        if (!intNo)
            return writes;
        // Each argument is tried as the address of the register record, in which AL lies at +0, AH
        // at +1, CX at +4 and DX at +6. An argument behind which no constant AH is known is passed
        // over.
        for (const Val& p : args) {
            const auto ahKey = PointerKey(p, 1), axKey = PointerKey(p, 0);
            if (!ahKey)
                continue;
            const Val ah = ReadCell(s, *ahKey, 1, nullptr);
            const Val al = ReadCell(s, *axKey, 1, nullptr);
            if (ah.K != VK::Const)
                continue;
            const std::int64_t fn = ah.N;
            const ValueOrigin via = ValueOrigin::RuntimeDate;
            if (*intNo == 0x21 && fn == 0x2A) {
                // DOS returns the full year in CX, at +4. DX, at +6, holds month and day, a date
                // value without a year form.
                writes.push_back(
                    {*PointerKey(p, 4), Date(via, DateForm::FullYear, in.Plain.Offset)});
                writes.push_back({*PointerKey(p, 6), Date(via, DateForm::Other, in.Plain.Offset)});
            } else if (*intNo == 0x1A && fn == 0x04) {
                Val clock = Date(via, DateForm::ClockCx, in.Plain.Offset);
                // The origin is set to the clock itself, because ClockDigits asks for it before it
                // lets the BCD decoding through.
                clock.O = ValueOrigin::BiosClock;
                writes.push_back({*PointerKey(p, 4), clock});
                writes.push_back({*PointerKey(p, 6), Unknown()});
            } else if (*intNo == 0x21 && fn == 0x57 && al.K == VK::Const && al.N == 0) {
                // AX=5700h reads a file's time stamp: the date comes in DX and the time in CX, so
                // CX is set to unknown.
                Val file = Date(ValueOrigin::FileDate, DateForm::FileDx, in.Plain.Offset);
                writes.push_back({*PointerKey(p, 6), file});
                writes.push_back({*PointerKey(p, 4), Unknown()});
            } else if (*intNo == 0x21 && fn == 0x2B) {
                // This call takes its year from the record instead of filling it, so a marked CX
                // is a use and there is nothing to write.
                if (ReadCell(s, *PointerKey(p, 4), 2, nullptr).T)
                    out.Uses.push_back(
                        {UseKind::SetDate, StepOf(in, "CX of the DOS set-date call (AH=2Bh)")});
            }
        }
        return writes;
    }

    // Whether a routine, with the routines it calls, divides by 10 (the 10 may be pushed for a
    // division helper): it turns a number into decimal digits.
    bool WritesDecimal(std::int64_t entry, int depth) const {
        // Both signs are needed, and they may lie in different routines: one that pushes the 10
        // and a helper that divides.
        bool ten = false, divides = false;
        std::set<std::int64_t> seen;
        DecimalParts(entry, depth, ten, divides, seen);
        return ten && divides;
    }
    void DecimalParts(std::int64_t entry, int depth, bool& ten, bool& divides,
                      std::set<std::int64_t>& seen) const {
        // A routine is searched a single time, which also ends the recursion where routines call
        // each other.
        if (!seen.insert(entry).second)
            return;
        const std::int64_t end = RoutineEnd(entry);
        for (const Insn* at = At(entry); at != nullptr && at->Plain.Offset < end;
             at = At(at->Plain.Offset + at->Plain.Size)) {
            // 0xCCCD serves as the reciprocal of 10: 95 * 0xCCCD has the high word 76, and 76
            // shifted right by 3 is 9. Jumps and calls are left out, because their operand is a
            // target that may happen to equal 10.
            for (const Operand& op : at->Operands)
                if (op.Type == Operand::Kind::Imm && (op.Imm == 10 || op.Imm == 0xCCCD) &&
                    !at->Plain.RelativeJump && !at->Plain.RelativeCall)
                    ten = true;
            // A MUL counts as a division only once a 10 or 0xCCCD has been seen, so the order of
            // the instructions matters here.
            divides = divides || at->Mnemonic == "div" || at->Mnemonic == "idiv" ||
                      (at->Mnemonic == "mul" && ten);
            if (depth > 0 && at->Plain.RelativeCall && Holds(at->Plain.Target))
                DecimalParts(at->Plain.Target, depth - 1, ten, divides, seen);
        }
    }

    // What a routine does with a marked argument becomes the caller's use. A routine that turns
    // numbers into decimal text is a rendering of the value, whatever arithmetic it does inside.
    void MergeCalleeUses(WalkResult& out, const WalkResult& callee, const Insn& in,
                         std::int64_t target) {
        const bool plain = std::all_of(callee.Uses.begin(), callee.Uses.end(), [](const Use& u) {
            return u.Kind == UseKind::Passed || u.Kind == UseKind::Harmless;
        });
        // There are three outcomes. Uses that say no more than handed on or tested shrink to one
        // Passed. A decimal writer that shows no two digits gives one Passed in place of its inner
        // arithmetic. Otherwise the callee's uses are taken over, so that a TwoDigits found inside
        // reaches the caller.
        if (callee.Uses.empty() || plain) {
            out.Uses.push_back({UseKind::Passed, StepOf(in, "passed to a routine")});
        } else if (!std::any_of(callee.Uses.begin(), callee.Uses.end(),
                                [](const Use& u) { return u.Kind == UseKind::TwoDigits; }) &&
                   WritesDecimal(target, 3)) {
            out.Uses.push_back({UseKind::Passed, StepOf(in, "written as a decimal number")});
        } else {
            out.Uses.insert(out.Uses.end(), callee.Uses.begin(), callee.Uses.end());
        }
        // Direct addresses the callee stored the marked argument to are passed up, so that UsesOf
        // can follow their loads.
        for (std::int64_t g : callee.MarkedGlobals)
            out.MarkedGlobals.insert(g);
    }

    // printf(format, ...), and sprintf and fprintf with the buffer or stream first: the format
    // is a constant address whose bytes read as a format, its values the words after it.
    struct FormatCall {
        std::optional<std::string> Text;
        std::size_t FirstWord = 0;
        bool IntoText = false; // sprintf or fprintf: the text goes on into memory or a file
        std::int64_t Address = 0, FileOffset = 0;
    };
    FormatCall FormatOf(const std::vector<Val>& args) const {
        FormatCall call;
        // args[0] is tried first, as for printf, then args[1], as for sprintf. With DataAddress
        // 0x100, the constant 0x1A0 is Bytes[0xA0] and lies at file offset Base + 0xA0. A marked
        // word is a value and not taken for a format. Without DataAddress nothing is found.
        for (std::size_t f = 0; f < 2 && f < args.size() && DataAddress; ++f) {
            const std::int64_t at = args[f].N - *DataAddress;
            if (args[f].K != VK::Const || args[f].T || at < 0 ||
                at >= static_cast<std::int64_t>(Bytes.size()))
                continue;
            call.Text = FormatText(Bytes, static_cast<std::size_t>(at));
            if (call.Text) {
                call.FirstWord = f + 1;
                call.IntoText = f > 0;
                call.Address = args[f].N;
                call.FileOffset = Base + at;
                break;
            }
        }
        return call;
    }

    // Free Pascal's Write(Value:2): its number writers take the value, the text file and the
    // field width as a longint, in that order on the stack. A width of 2 shows two digits as a
    // correct program's (Year mod 100):2 shows them.
    bool TwoWide(const std::vector<Val>& args, std::size_t k, std::int64_t target) const {
        // With the value in args[0], args[2] must be 2 and args[3] must be 0, the low and the high
        // word of the width. args[1], the text file, is not looked at.
        const auto constant = [&args](std::size_t i, std::int64_t n) {
            return i < args.size() && args[i].K == VK::Const && args[i].N == n;
        };
        return constant(k + 2, 2) && constant(k + 3, 0) && target >= 0 && WritesDecimal(target, 3);
    }

    // The use a format's conversion makes of the marked word; false where it tells nothing.
    bool FormatUseOf(WalkResult& out, const Insn& in, const FormatCall& format,
                     std::size_t word) const {
        // word counts from the first value behind the format, which is word 0.
        const std::optional<FormatUse> use = ConversionOfWord(*format.Text, word);
        if (!use)
            return false;
        // Text made into a buffer or a file may be a sort key or a record: two digits there
        // are no display, and where the text goes is not followed.
        if (format.IntoText) {
            out.Uses.push_back({UseKind::Unfollowed,
                                StepOf(in, "written by the format \"" + use->Conversion +
                                               "\" into text that is kept")});
            return true;
        }
        const std::string shown = "shown by the format \"" + use->Conversion + "\"";
        switch (use->How) {
        case Shown::TwoDigits:
            out.Uses.push_back({UseKind::TwoDigits, StepOf(in, shown)});
            break;
        case Shown::AfterCentury:
            // The century is literal text in the format, so this use also carries where the format
            // lies, in the file and in the data segment, and which part of it is the conversion.
            out.Uses.push_back({UseKind::AfterCentury, StepOf(in, shown + " behind \"19\""),
                                FormatSite{format.FileOffset, format.Address, *format.Text,
                                           use->Begin, use->End}});
            break;
        case Shown::InFull:
            out.Uses.push_back({UseKind::InFull, StepOf(in, shown)});
            break;
        case Shown::Other:
            out.Uses.push_back({UseKind::Unfollowed, StepOf(in, shown)});
            break;
        }
        return true;
    }

    // Applies a call to the caller's state. The order matters: the arguments are read off the
    // stack, the uses of marked ones are recorded and the date request is read while the old state
    // stands; then registers and direct cells are dropped, the callee's summary is applied, and
    // the date record is written last.
    void Call(State& s, WalkResult& out, const Insn& in, std::int64_t target,
              const WalkRequest& req) {
        std::vector<Val> args;
        // A far call pushes CS as well: the routine's first argument is at [BP+6].
        if (in.Mnemonic == "lcall")
            args.push_back(Unknown());
        // The word pushed last comes first: for a near call it is args[0], found by the routine at
        // [BP+4]. At most eight words are looked at.
        for (std::size_t k = 0; k < 8 && k < s.Stack.size(); ++k)
            args.push_back(s.Stack[s.Stack.size() - 1 - k]);
        out.Calls.push_back({in.Plain.Offset, target, args});
        const FormatCall format = FormatOf(args);
        // A marked argument: where the routine called takes it.
        for (std::size_t k = 0; k < args.size(); ++k) {
            // The checks run from the most telling to the least: a format's conversion, a fixed
            // width of 2, a digit handed on, and last a walk of the callee with the argument
            // marked.
            if (args[k].T && format.Text && k >= format.FirstWord &&
                FormatUseOf(out, in, format, k - format.FirstWord))
                continue;
            if (args[k].T && TwoWide(args, k, target)) {
                out.Uses.push_back({UseKind::TwoDigits, StepOf(in, "written two wide")});
                continue;
            }
            if (args[k].D && !args[k].T) {
                // A digit handed to a routine that writes numbers in decimal is shown.
                if (target >= 0 && WritesDecimal(target, 3))
                    out.Uses.push_back(
                        {UseKind::TwoDigits, StepOf(in, "a digit written in decimal")});
                else
                    out.Uses.push_back({UseKind::Passed, StepOf(in, "a digit passed on")});
                continue;
            }
            if (!args[k].T)
                continue;
            if (target < 0 || req.Depth >= Limits.CallDepth) {
                out.Uses.push_back({UseKind::Passed, StepOf(in, "passed to a routine")});
                continue;
            }
            // Summaries are made without marks, so the callee is walked afresh. For args[1] the
            // mark goes to [BP+6], as 4 + 2 * 1 = 6.
            WalkRequest inner;
            inner.MarkArg = 4 + 2 * static_cast<std::int64_t>(k);
            inner.Depth = req.Depth + 1;
            const WalkResult callee = Walk(target, inner);
            if (callee.Bound)
                out.Bound = true;
            MergeCalleeUses(out, callee, in, target);
        }
        // Has to run before the registers and cells are dropped below, as it reads the record the
        // caller has filled.
        const std::vector<PendingWrite> filled = DateRequest(s, out, in, args, target);
        const std::shared_ptr<WalkResult> sum =
            target >= 0 ? Summary(target, req.Depth + 1) : nullptr;
        // Registers other than BP do not survive a call; direct addresses written on the way are
        // read again as the image's stores give them, unless the summary says what became of them.
        for (int r = 0; r < 8; ++r)
            if (r != BP && r != SP)
                s.R[static_cast<std::size_t>(r)] = Unknown();
        // Locals and cells behind arguments stay for now, and so do direct cells that hold a date.
        // The other direct cells go, and their next read names them by address again.
        std::map<Key, Cell> kept;
        for (auto& [key, cell] : s.Mem)
            if (std::get<0>(key) != 0 || cell.V.K == VK::Date)
                kept[key] = cell;
        // A record filled by the date request above stays filled; other direct words are read
        // again from the image's stores.
        s.Mem = std::move(kept);
        if (!sum) {
            // A routine not followed may write any direct address: none stays as the walk wrote
            // it. What it gets the address of may be written anywhere near that address.
            for (auto it = s.Mem.begin(); it != s.Mem.end();)
                it = std::get<0>(it->first) == 0 ? s.Mem.erase(it) : std::next(it);
            for (const Val& a : args) {
                if (a.K == VK::Const)
                    out.GlobalClobbers.push_back({a.N, a.N + 64});
                if (a.K == VK::Arg)
                    out.ArgClobbers.insert(a.N);
                // Unknown cells are put in rather than erased, since the read of an absent cell
                // would fall back on the pushed word or the argument at that place. For the local
                // at -10 this covers [BP-10] up to [BP+52].
                if (a.K == VK::Frame)
                    for (std::int64_t k = a.N; k < a.N + 64; k += 2)
                        s.Mem[Key{1, 0, k}] = {2, Unknown()};
            }
        } else {
            if (sum->Bound)
                out.Bound = true;
            // What the routine writes to direct addresses is read again from the image's stores.
            for (const std::int64_t a : sum->Written) {
                out.Written.insert(a);
                // A word cell that starts one byte below or above shares a byte with the address,
                // so the neighbours go too.
                for (std::int64_t k = a - 1; k <= a + 1; ++k)
                    s.Mem.erase(Key{0, 0, k});
            }
            // The callee's stores are replayed in the caller's terms: Arg 4 with Off 2, where
            // args[0] is the address of local -6, writes the caller's [BP-4]. Through WriteCell, a
            // store behind one of the caller's own arguments becomes an ArgStore of the caller,
            // and so travels further up.
            for (const ArgStore& st : sum->ArgStores) {
                const std::size_t i = static_cast<std::size_t>((st.Arg - 4) / 2);
                if (st.Arg < 4 || i >= args.size())
                    continue;
                const auto key = PointerKey(args[i], st.Off);
                if (key)
                    WriteCell(s, out, *key, st.Size, Substitute(st.V, args), in.Plain.Offset);
            }
            for (std::int64_t a : sum->ArgClobbers) {
                // Clobbered arguments are translated the same way: into a range of 64 bytes of
                // direct addresses, a clobbered argument of this routine, or unknown locals.
                const std::size_t i = static_cast<std::size_t>((a - 4) / 2);
                if (a >= 4 && i < args.size() && args[i].K == VK::Const)
                    out.GlobalClobbers.push_back({args[i].N, args[i].N + 64});
                if (a >= 4 && i < args.size() && args[i].K == VK::Arg)
                    out.ArgClobbers.insert(args[i].N);
                if (a >= 4 && i < args.size() && args[i].K == VK::Frame)
                    for (std::int64_t k = args[i].N; k < args[i].N + 64; k += 2)
                        s.Mem[Key{1, 0, k}] = {2, Unknown()};
            }
            if (sum->AnyReturn)
                s.R[AX] = Substitute(sum->Returned, args);
            // A routine that computes from a date value it is given: walked again with the
            // values, for what it returns.
            const bool dated =
                std::any_of(args.begin(), args.end(), [](const Val& a) { return a.K == VK::Date; });
            // Tried just where the general summary gave no value for AX. The result is not cached,
            // because it holds for these arguments alone.
            if (dated && s.R[AX].K == VK::Unknown && req.Depth < Limits.CallDepth) {
                WalkRequest bound;
                bound.Args = args;
                for (Val& a : bound.Args)
                    a.T = false;
                bound.Depth = req.Depth + 1;
                const WalkResult r = Walk(target, bound);
                if (r.AnyReturn && !r.Bound)
                    s.R[AX] = r.Returned;
            }
            // RET n in the callee takes the arguments off the stack, so RET 4 drops two words.
            // With a plain RET nothing is dropped, and an ADD SP in the caller is handled by
            // Execute.
            for (int k = 0; k < sum->RetPop / 2 && !s.Stack.empty(); ++k)
                s.Stack.pop_back();
        }
        // The record a date request filled, as the interrupt left it.
        for (const PendingWrite& w : filled)
            WriteCell(s, out, w.K, 2, w.V, in.Plain.Offset);
    }

    void Interrupt(State& s, WalkResult& out, const Insn& in) {
        const std::int64_t n = in.Operands.empty() ? -1 : in.Operands[0].Imm;
        // Read through the halves, so that MOV AH,2Ah is enough to know the function while AL is
        // still unknown. An unknown function becomes -1, which matches none of the cases below.
        const Val ah = HighByte(s.R[AX]), al = LowByte(s.R[AX]);
        const std::int64_t fn = ah.K == VK::Const ? ah.N : -1;
        const std::int64_t at = in.Plain.Offset;
        if (n == 0x21 && fn == 0x2B && s.R[CX].T)
            out.Uses.push_back(
                {UseKind::SetDate, StepOf(in, "CX of the DOS set-date call (AH=2Bh)")});
        // CX of the set-date call has just been recorded as SetDate and is not recorded again as
        // Passed.
        for (int r : {AX, BX, CX, DX})
            if (s.R[static_cast<std::size_t>(r)].T && !(n == 0x21 && fn == 0x2B && r == CX))
                out.Uses.push_back({UseKind::Passed, StepOf(in, "handed to an interrupt")});
        // The three date calls known here leave BX as it was and give CX and DX new values. After
        // another interrupt AX, BX, CX and DX are unknown; SI, DI and BP are kept in either case.
        if (n == 0x21 && fn == 0x2A) {
            s.R[AX] = Unknown();
            s.R[CX] = Date(ValueOrigin::DosDate, DateForm::FullYear, at);
            s.R[DX] = Date(ValueOrigin::DosDate, DateForm::Other, at);
        } else if (n == 0x1A && fn == 0x04) {
            s.R[AX] = Unknown();
            s.R[CX] = Date(ValueOrigin::BiosClock, DateForm::ClockCx, at);
            s.R[DX] = Date(ValueOrigin::BiosClock, DateForm::Other, at);
        } else if (n == 0x21 && fn == 0x57 && al.K == VK::Const && al.N == 0) {
            s.R[AX] = Unknown();
            s.R[CX] = Unknown();
            s.R[DX] = Date(ValueOrigin::FileDate, DateForm::FileDx, at);
        } else {
            for (int r : {AX, BX, CX, DX})
                s.R[static_cast<std::size_t>(r)] = Unknown();
        }
    }

    // Interprets the routine in the order of the addresses, carrying one State along. A forward
    // jump leaves a copy in pending at its target, where it is joined when the walk gets there; a
    // backward jump is followed a single time. The walk ends at the routine's end, at bytes that
    // do not decode, or when the budget runs out, which sets Bound.
    WalkResult Walk(std::int64_t entry, const WalkRequest& req) {
        WalkResult out;
        out.Returned = Unknown();
        const std::int64_t end = RoutineEnd(entry);
        // Loop heads: the targets of the routine's backward jumps. Each loop is walked once more
        // from its head with what its back edge brings, so that a value changed further down the
        // loop, or marked there, is seen where the loop begins again.
        std::set<std::int64_t> heads;
        for (const Insn* i = At(entry); i != nullptr && i->Plain.Offset < end;
             i = At(i->Plain.Offset + i->Plain.Size))
            if (i->Plain.RelativeJump && i->Plain.Target < i->Plain.Offset &&
                i->Plain.Target >= entry)
                heads.insert(i->Plain.Target);
        // The state joined so far at each loop head, so that the second round starts from what
        // both rounds have brought.
        std::map<std::int64_t, State> atHead;
        std::set<std::int64_t> backDone;
        State s;
        s.Live = true;
        std::map<std::int64_t, State> pending;
        for (std::int64_t next = entry; next < end;) {
            const Insn* decoded = At(next);
            if (decoded == nullptr)
                break;
            const Insn& in = *decoded;
            const std::int64_t at = in.Plain.Offset;
            next = at + in.Plain.Size;
            if (!Step()) {
                out.Bound = true;
                break;
            }
            // States left by forward jumps meet the one that falls through. The entry is erased,
            // because a second round through a loop makes its jumps leave new states.
            const auto p = pending.find(at);
            if (p != pending.end()) {
                s = Join(s, p->second);
                pending.erase(p);
            }
            if (!s.Live) {
                // Reached by no path the walk saw: nothing is known but the frame.
                const Val bp = s.R[BP];
                s = State{};
                s.Live = true;
                s.R[BP] = bp;
            }
            if (heads.count(at) != 0) {
                const auto h = atHead.find(at);
                s = h == atHead.end() ? s : Join(h->second, s);
                atHead[at] = s;
            }
            // Taken before the instruction runs. Inside a loop the walk comes by more than once,
            // and the states are joined, so a value counts as known only if the rounds agree on
            // it.
            if (at == req.StateAt)
                out.Before = out.Before ? Join(*out.Before, s) : s;
            // backDone is asked last, so it takes in backward jumps alone, and each of them is
            // followed back one time. Without this a loop would run until the budget is gone.
            const bool backward = in.Plain.RelativeJump && in.Plain.Target < at &&
                                  in.Plain.Target >= entry && backDone.insert(at).second;
            // Execute ends the state on a JMP, so the one to be carried back to the loop's head is
            // copied first.
            const State atJump = backward ? s : State{};
            Execute(s, out, in, req, pending);
            if (backward) {
                // The loop once more, from its head, with the state its back edge brings; what
                // follows the jump is walked again behind it.
                if (in.Mnemonic != "jmp")
                    pending[next] = Join(pending[next], s);
                s = atJump;
                next = in.Plain.Target;
                continue;
            }
            // The mark is set after the instruction has run, because it is the value left in the
            // register that is followed. T belongs to the whole word, so marking AL or AH marks
            // AX.
            if (at == req.MarkAt && !req.MarkReg.empty()) {
                const int w = RegIndex(req.MarkReg);
                bool high = false;
                const int b = w >= 0 ? w : ByteReg(req.MarkReg, high);
                if (b >= 0)
                    s.R[static_cast<std::size_t>(b)].T = true;
            }
        }
        return out;
    }

    // Applies one instruction to the state and records what it does with marked values. A form
    // that is handled returns from its own branch, and special cases such as arithmetic on SP or
    // XOR of a register with itself must come before the general list. What reaches the end loses
    // its register operands.
    void Execute(State& s, WalkResult& out, const Insn& in, const WalkRequest& req,
                 std::map<std::int64_t, State>& pending) {
        const std::string& m = in.Mnemonic;
        const auto& ops = in.Operands;
        const auto use = [&](UseKind k, const char* note) {
            out.Uses.push_back({k, StepOf(in, note)});
        };
        const auto src = [&](std::size_t k) {
            return k < ops.size() ? Read(s, ops[k], req) : Unknown();
        };
        if (in.Plain.RelativeJump) {
            // A pending state that is created here is not Live, so the first jump to a target
            // simply puts its own state there. Backward targets are left to Walk.
            if (in.Plain.Target > in.Plain.Offset)
                pending[in.Plain.Target] = Join(pending[in.Plain.Target], s);
            if (m == "jmp")
                s.Live = false;
            return;
        }
        if (m == "mov" && ops.size() == 2) {
            if (ops[0].Reg == "bp" && ops[1].Reg == "sp") {
                Val f;
                f.K = VK::Frame;
                f.N = 0;
                s.R[BP] = f;
                // Locals are counted from here: the next word pushed is [BP-2], the one after it
                // [BP-4], which is how ReadCell finds pushed words.
                s.FrameDepth = s.Stack.size();
                return;
            }
            if (ops[0].Reg == "sp" && ops[1].Reg == "bp") {
                // Drops the locals and whatever was pushed after the frame was set up, so the
                // saved BP is on top again. min keeps the stack from growing where fewer words are
                // left on it.
                s.Stack.resize(std::min(s.Stack.size(), s.FrameDepth));
                return;
            }
            Write(s, out, ops[0], src(1), in);
            return;
        }
        if ((m == "movzx" || m == "movsx") && ops.size() == 2) {
            Write(s, out, ops[0], src(1), in);
            return;
        }
        if (m == "lea" && ops.size() == 2) {
            Val v = Unknown();
            // LEA BX,[BP-6] gives the address of local -6. Another base goes through Arith, so a
            // pointer that came in as an argument stays that argument and gains the displacement
            // in Off.
            if (ops[1].Index.empty() && ops[1].Base == "bp" && s.R[BP].K == VK::Frame) {
                v.K = VK::Frame;
                v.N = ops[1].Imm;
            } else if (ops[1].Index.empty() && !ops[1].Base.empty()) {
                v = Arith("add", ReadReg(s, ops[1].Base), Const(ops[1].Imm));
            } else if (ops[1].Base.empty() && ops[1].Index.empty()) {
                v = Const(ops[1].Imm);
            }
            Write(s, out, ops[0], v, in);
            return;
        }
        if ((m == "les" || m == "lds") && ops.size() == 2) {
            // The offset half of the far pointer is read as a word and followed; the segment half
            // is not tracked.
            Write(s, out, ops[0], src(1), in);
            return;
        }
        if (m == "xchg" && ops.size() == 2) {
            // Both values are read before either is written, or the second write would put back
            // what the first had just stored.
            const Val a = src(0), b = src(1);
            Write(s, out, ops[0], b, in);
            Write(s, out, ops[1], a, in);
            return;
        }
        if (m == "push") {
            if (ops.size() == 1 && ops[0].Reg == "bp") {
                s.Stack.push_back(Unknown());
                return;
            }
            s.Stack.push_back(ops.empty() ? Unknown() : src(0));
            return;
        }
        if (m == "pushf") {
            s.Stack.push_back(Unknown());
            return;
        }
        if (m == "pop" || m == "popf") {
            // The stack may be empty because the walk began in the middle of a routine; the popped
            // value is then unknown.
            Val v = Unknown();
            if (!s.Stack.empty()) {
                v = s.Stack.back();
                s.Stack.pop_back();
            }
            if (m == "pop" && ops.size() == 1)
                Write(s, out, ops[0], v, in);
            return;
        }
        if ((m == "add" || m == "sub") && ops.size() == 2 && ops[0].Reg == "sp" &&
            ops[1].Type == Operand::Kind::Imm) {
            // The number is signed, so ADD SP with 0xFFFA is the same as SUB SP,6: both put three
            // unknown words on the stack as room for the locals [BP-2] to [BP-6]. ADD SP,4 after a
            // call drops two argument words.
            std::int64_t n = static_cast<std::int16_t>(ops[1].Imm & 0xFFFF);
            if (m == "sub")
                n = -n;
            for (; n >= 2; n -= 2)
                if (!s.Stack.empty())
                    s.Stack.pop_back();
            for (; n <= -2; n += 2)
                s.Stack.push_back(Unknown());
            return;
        }
        if ((m == "inc" || m == "dec") && ops.size() == 1 && ops[0].Reg == "sp") {
            // Two INC SP drop one word, and two DEC SP make room for one. SpHalf holds the odd one
            // in between, and an INC followed by a DEC cancels out.
            s.SpHalf += m == "inc" ? 1 : -1;
            if (s.SpHalf == 2) {
                if (!s.Stack.empty())
                    s.Stack.pop_back();
                s.SpHalf = 0;
            } else if (s.SpHalf == -2) {
                s.Stack.push_back(Unknown());
                s.SpHalf = 0;
            }
            return;
        }
        if (m == "call" || m == "lcall") {
            // A call through a register or memory has no target that can be read from the
            // instruction and gets -1, as does a target outside the image. Call then treats the
            // routine as not followed.
            std::int64_t target = in.Plain.RelativeCall ? in.Plain.Target : FarTarget(in);
            if (target >= 0 && !Holds(target))
                target = -1;
            Call(s, out, in, target, req);
            return;
        }
        if (m == "ret" || m == "retf" || m == "iret") {
            if (s.R[AX].T || s.R[AX].D)
                use(UseKind::Returned, "returned to the caller");
            // AX is taken as the routine's result. Several returns are joined, so a value is
            // passed up only where they agree.
            out.Returned = out.AnyReturn ? Join(out.Returned, s.R[AX]) : s.R[AX];
            out.AnyReturn = true;
            if (!ops.empty() && ops[0].Type == Operand::Kind::Imm)
                out.RetPop = std::max<int>(out.RetPop, static_cast<int>(ops[0].Imm));
            s.Live = false;
            return;
        }
        if (m == "int") {
            Interrupt(s, out, in);
            return;
        }
        if ((m == "xor" || m == "sub") && ops.size() == 2 && ops[0].Type == Operand::Kind::Reg &&
            ops[1].Type == Operand::Kind::Reg && ops[0].Reg == ops[1].Reg) {
            // Zeroing a register this way is no arithmetic on its old value. It is caught before
            // the general list, so it records no use and gives the constant 0 even where the
            // register was unknown.
            Write(s, out, ops[0], Const(0), in);
            return;
        }
        if (m == "cmp" && ops.size() == 2) {
            const Val a = src(0), b = src(1);
            // The number the value is compared with tells the purpose, so it picks the kind of
            // use. Digits are asked for first, as a constant such as 10 has no such meaning for
            // them.
            if (a.D || b.D) {
                use(UseKind::Compared, "a digit compared");
            } else if (a.T || b.T) {
                const Val& other = a.T ? b : a;
                if (other.K == VK::Const && other.N == 10)
                    use(UseKind::TwoDigits, "compared with 10: a zero put before one digit");
                else if (other.K == VK::Const && (other.N == 99 || other.N == 100))
                    use(UseKind::RangeCheck, "compared with 99 or 100");
                else if (other.K == VK::Const && other.N == 0)
                    use(UseKind::Harmless, "compared with 0");
                else
                    use(UseKind::Compared, "compared with another value");
            }
            return;
        }
        if (m == "test") {
            if (src(0).T || src(1).T)
                use(UseKind::Harmless, "tested");
            return;
        }
        if (m == "aam") {
            // AAM divides AL by 10: 95 leaves 9 in AH and 5 in AL, which are the two digits.
            if (LowByte(s.R[AX]).T)
                use(UseKind::TwoDigits, "two digits by AAM");
            s.R[AX] = Unknown();
            return;
        }
        if (m == "cwd") {
            s.R[DX] = Unknown();
            return;
        }
        if (m == "cbw") {
            s.R[AX] = LowByte(s.R[AX]);
            return;
        }
        if ((m == "div" || m == "idiv") && ops.size() == 1) {
            const Val d = src(0);
            // A word divisor divides DX:AX, with the quotient in AX and the rest in DX. A byte
            // divisor divides AX and leaves both in AX, so a mark in DX counts for the word form
            // alone.
            const bool word = ops[0].Size != 1;
            const Val n = s.R[AX];
            const bool marked = n.T || (word && s.R[DX].T);
            if (marked && d.K == VK::Const && d.N == 10) {
                // Quotient and rest are its digits: what becomes of them decides.
                use(UseKind::Harmless, "divided by 10 into digits");
                if (word) {
                    s.R[AX] = Digit();
                    s.R[DX] = Digit();
                } else {
                    s.R[AX] = Digit(); // AL the quotient, AH the rest
                }
                return;
            }
            if (marked)
                use(UseKind::Arithmetic, "divided");
            if (word && d.K == VK::Const && d.N == 100 && n.K == VK::Date &&
                n.F == DateForm::FullYear) {
                // 1995 divided by 100 leaves 95 in DX, the two-digit year, and 19 in AX, which
                // remains a date value of form Other. The mark ends, since the division has been
                // recorded as a use above.
                Val r = n;
                r.F = DateForm::TwoDigits;
                r.T = false;
                s.R[DX] = r;
                s.R[AX] = Date(n.O, DateForm::Other, n.At);
                return;
            }
            s.R[AX] = Unknown();
            if (word)
                s.R[DX] = Unknown();
            return;
        }
        if ((m == "mul" || m == "imul") && !ops.empty()) {
            // The forms differ in where the factors are: with three operands they are the last
            // two, with two the first and the second, and with one AX and that operand.
            const Val a = ops.size() >= 2 ? src(ops.size() == 3 ? 1 : 0) : s.R[AX];
            const Val b = ops.size() == 3 ? src(2) : ops.size() == 2 ? src(1) : src(0);
            // The reciprocal may stand on either side, as a program may load it into AX and
            // multiply by the value or the other way round.
            const bool tenth = (a.T && b.K == VK::Const && b.N == 0xCCCD) ||
                               (b.T && a.K == VK::Const && a.N == 0xCCCD);
            if (tenth) {
                // DX the quotient by 10 (times 8, shifted back next): a digit.
                use(UseKind::Harmless, "divided by 10 (by its reciprocal) into digits");
                s.R[AX] = Unknown();
                s.R[DX] = Digit();
                return;
            }
            if (a.T || b.T)
                use(UseKind::Arithmetic, "multiplied");
            if (a.D || b.D)
                use(UseKind::Arithmetic, "arithmetic on a digit");
            Val r = Unknown();
            // Weights the tens digit of a BCD year, as in 9 * 10 = 90. MUL does not go through
            // Arith, so the rule that keeps the value a two-digit year is applied here as well.
            const bool digits = (ClockDigits(a) && b.K == VK::Const && b.N == 10) ||
                                (ClockDigits(b) && a.K == VK::Const && a.N == 10);
            if (digits) {
                r = ClockDigits(a) ? a : b;
                r.F = DateForm::TwoDigits;
                r.T = false;
            }
            if (ops.size() >= 2) {
                Write(s, out, ops[0], r, in);
            } else {
                // The form with one operand leaves its result in AX, and in DX too if the factor
                // is a word.
                s.R[AX] = r;
                if (ops[0].Size != 1)
                    s.R[DX] = Unknown();
            }
            return;
        }
        static const char* const arith[] = {"add", "sub", "adc", "sbb", "and", "or",  "xor", "shl",
                                            "sal", "shr", "sar", "rol", "ror", "rcl", "rcr"};
        if (std::find(std::begin(arith), std::end(arith), m) != std::end(arith) &&
            ops.size() == 2) {
            const Val a = src(0), b = src(1);
            // ADC AH,0 carries a byte sum into the word: the value the byte add made stays.
            if (m == "adc" && b.K == VK::Const && b.N == 0 && ops[0].Size == 1 &&
                ops[0].Type == Operand::Kind::Reg && ops[0].Reg.back() == 'h')
                return;
            // Uses are judged on the operands, before the result overwrites one of them. Adding
            // 1900 is set apart from other arithmetic, since it leads back to a full year.
            if (a.T || b.T) {
                if (m == "add" && b.K == VK::Const && b.N == 1900)
                    use(UseKind::Expanded, "1900 added back");
                else
                    use(UseKind::Arithmetic, "arithmetic");
            } else if (a.D || b.D) {
                const Val& other = a.D ? b : a;
                // Adding 48 turns a digit into its character: 9 becomes 57, the code of '9'. OR
                // does the same, as the digits 0 to 9 share no bit with 48.
                if ((m == "add" || m == "or") && other.K == VK::Const && other.N == '0') {
                    use(UseKind::TwoDigits, "'0' added to a digit: shown as two digits");
                } else if ((m == "shr" || m == "sar" || m == "and") && a.D && b.K == VK::Const) {
                    // The division by 0xCCCD depends on this: its SHR DX,3 comes after the MUL and
                    // must not end the digit.
                    Write(s, out, ops[0], Digit(), in); // still the digit
                    return;
                } else {
                    use(UseKind::Arithmetic, "arithmetic on a digit");
                }
            }
            Write(s, out, ops[0], Arith(m, a, b), in);
            return;
        }
        if ((m == "inc" || m == "dec" || m == "neg" || m == "not") && ops.size() == 1) {
            const Val a = src(0);
            if (a.T || a.D)
                use(UseKind::Arithmetic, "arithmetic");
            Write(s, out, ops[0],
                  a.K == VK::Const ? Arith(m == "inc" ? "add" : "sub", a, Const(1)) : Unknown(),
                  in);
            return;
        }
        // Flags are not part of State, so these change nothing the walk knows.
        if (m == "nop" || m == "cld" || m == "std" || m == "clc" || m == "stc" || m == "cli" ||
            m == "sti" || m == "cmc" || m == "wait")
            return;
        // Anything else: its register operands are no longer known; a marked operand is a use
        // the walk does not follow.
        bool marked = false;
        // Immediates cannot carry a mark and are passed over; the other operands are looked at,
        // the destination included.
        for (const Operand& op : ops)
            marked = marked ||
                     (op.Type != Operand::Kind::Imm && (Read(s, op, req).T || Read(s, op, req).D));
        // The mnemonic is searched and not compared, so a repeat prefix in front of it does no
        // harm. MOVSX contains movs as well, but its form with two operands has returned further
        // up.
        if (marked || (m.find("movs") != std::string::npos && s.R[6].T) ||
            (m.find("stos") != std::string::npos && s.R[AX].T))
            use(UseKind::Unfollowed, "an instruction the walk does not follow");
        if (m.find("stos") != std::string::npos || m.find("movs") != std::string::npos) {
            // How many bytes a string instruction writes is not worked out, so its target is given
            // up broadly: 256 bytes from a constant address, whatever an argument points to, or
            // all cells held if it is the frame.
            const Val di = s.R[7];
            if (di.K == VK::Arg)
                out.ArgClobbers.insert(di.N);
            if (di.K == VK::Const)
                out.GlobalClobbers.push_back({di.N, di.N + 256});
            if (di.K == VK::Frame)
                s.Mem.clear();
        }
        for (const Operand& op : ops)
            if (op.Type == Operand::Kind::Reg)
                WriteReg(s, op.Reg, Unknown());
        if (m.find("lods") != std::string::npos || m == "in" || m == "xlatb")
            s.R[AX] = Unknown();
        if (m.find("rep") != std::string::npos || m.find("loop") != std::string::npos)
            s.R[CX] = Unknown();
        if (m.find("movs") != std::string::npos || m.find("stos") != std::string::npos ||
            m.find("lods") != std::string::npos || m.find("scas") != std::string::npos ||
            m.find("cmps") != std::string::npos) {
            // String instructions move their pointers on by an amount that is not worked out, so
            // SI and DI are no longer known.
            s.R[6] = Unknown();
            s.R[7] = Unknown();
        }
    }

    // ---- resolving what a walk leaves open ---------------------------------------------------

    // Every routine once, with a budget of its own: a direct address has the value of every store
    // to it, so one routine left out leaves every address unknown.
    void WalkAll() {
        // The flag is set first and never taken back, so the image is walked at most once, and
        // AllWalkedCut stays the answer for later queries.
        if (AllWalked)
            return;
        AllWalked = true;
        // The counters of the query under way are put aside and restored at the end, so this
        // larger walk neither uses up that query's budget nor makes it look cut.
        const int steps = Steps, limit = StepLimit;
        const bool hit = BoundHit;
        Steps = 0;
        StepLimit = Limits.ImageSteps;
        BoundHit = false;
        for (std::int64_t e : Entries) {
            const std::shared_ptr<WalkResult> sum = Summary(e, 0);
            if (!sum || sum->Bound || BoundHit) {
                AllWalkedCut = true;
                break;
            }
        }
        Steps = steps;
        StepLimit = limit;
        BoundHit = hit;
    }

    Val Resolve(const Val& v, std::int64_t entry, int depth, std::vector<EvidenceStep>& steps) {
        // Each hop through a global or an argument adds one to depth, which keeps the chain
        // finite: with a CallDepth of 3, depth 8 is still resolved and depth 9 gives up. Bound
        // tells this from a value that is truly unknown.
        if (depth > 2 * Limits.CallDepth + 2) {
            Val b = Unknown();
            b.Bound = true;
            return b;
        }
        // entry is the routine whose argument an Arg means. A byte read of a global, or an
        // argument with a displacement added, has an Off other than 0 and comes out unknown.
        if (v.K == VK::Global && v.Off == 0)
            return GlobalValue(v.N, depth + 1, steps);
        if (v.K == VK::Arg && v.Off == 0)
            return ArgValue(entry, v.N, depth + 1, steps);
        if (v.K == VK::Global || v.K == VK::Arg || v.K == VK::Frame)
            return Unknown();
        return v;
    }

    Val GlobalValue(std::int64_t address, int depth, std::vector<EvidenceStep>& steps) {
        const auto known = GlobalValues.find(address);
        if (known != GlobalValues.end())
            return known->second;
        // A word that is stored from itself, directly or by way of others, leads back here; the
        // inner question is answered with Unknown instead of going round for ever.
        if (GlobalsInProgress.count(address) != 0)
            return Unknown();
        GlobalsInProgress.insert(address);
        WalkAll();
        std::optional<Val> joined;
        if (AllWalkedCut) {
            GlobalsInProgress.erase(address);
            Val b = Unknown();
            b.Bound = true;
            return b;
        }
        bool clobbered = BoundHit;
        std::vector<EvidenceStep> found;
        // Resolve may walk callers and add summaries while this loop runs. Inserting into a
        // std::map leaves its iterators valid, which a vector or a hash map would not promise.
        for (const auto& [entry, sum] : Summaries) {
            for (const auto& [begin, endAt] : sum->GlobalClobbers)
                clobbered = clobbered || (address >= begin && address < endAt);
            for (const StoreEvent& st : sum->GlobalStores) {
                // A store that touches part of the word spoils it. For address 0x100 that is a
                // store of either size at 0x101, a word at 0xFF, or a single byte at 0x100 itself.
                if (st.Address == address + 1 || (st.Address == address - 1 && st.Size == 2) ||
                    (st.Address == address && st.Size != 2)) {
                    clobbered = true;
                    continue;
                }
                if (st.Address != address)
                    continue;
                // An Arg in the stored value belongs to the routine that made the store, so that
                // routine's entry goes along.
                const Val v = Resolve(st.V, entry, depth, found);
                joined = joined ? Join(*joined, v) : v;
                if (const Insn* i = At(st.At))
                    found.push_back(StepOf(*i, "stores the word at " + Hex(address)));
            }
        }
        GlobalsInProgress.erase(address);
        // A word for which no store was found is unknown and not zero, since it may be filled in
        // ways the walk does not see.
        Val r = joined && !clobbered ? *joined : Unknown();
        if (BoundHit)
            r.Bound = true;
        if (r.K != VK::Unknown)
            steps.insert(steps.end(), found.begin(), found.end());
        // An answer made after the budget ran out is not cached, so a later query with a fresh
        // budget can still find it.
        if (!BoundHit)
            GlobalValues[address] = r;
        return r;
    }

    Val ArgValue(std::int64_t entry, std::int64_t arg, int depth,
                 std::vector<EvidenceStep>& steps) {
        // Asks the callers: each is walked up to its call, and the word is taken from the stack it
        // has built. Without a known call site, or for an offset that is no argument word, the
        // value is unknown.
        const auto callers = CallersOf.find(entry);
        if (callers == CallersOf.end() || arg < 4 || arg % 2 != 0)
            return Unknown();
        std::optional<Val> joined;
        for (std::int64_t site : callers->second) {
            const std::int64_t caller = RoutineOf(site);
            WalkRequest req;
            req.StateAt = site;
            const WalkResult w = Walk(caller, req);
            // A call the walk did not come to may pass anything, so the whole answer is given up
            // and not just this caller's part.
            if (w.Bound || !w.Before) {
                Val b = Unknown();
                b.Bound = w.Bound;
                return b;
            }
            // Arg 4 is index 0, the top of the stack at the call; Arg 6 is index 1, the word below
            // it.
            std::size_t i = static_cast<std::size_t>((arg - 4) / 2);
            // Through a far call the first argument is at [BP+6].
            const Insn* call = At(site);
            if (call != nullptr && call->Mnemonic == "lcall") {
                // Index 0 is the return segment that the far call pushes itself, so it is no
                // argument. Arg 6 moves down to index 0, the top word of the caller's stack.
                if (i == 0)
                    return Unknown();
                --i;
            }
            const Val a = i < w.Before->Stack.size()
                              ? w.Before->Stack[w.Before->Stack.size() - 1 - i]
                              : Unknown();
            // From here on an Arg in the value is one of the caller's own, so the question moves
            // one level up.
            const Val v = Resolve(a, caller, depth, steps);
            if (const Insn* c = At(site))
                steps.push_back(StepOf(*c, "passes the value"));
            joined = joined ? Join(*joined, v) : v;
            // Joining more values cannot make an unknown one known, so the remaining callers need
            // no walk.
            if (joined->K == VK::Unknown)
                break;
        }
        return joined ? *joined : Unknown();
    }

    static std::string Hex(std::int64_t n) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(n));
        return text;
    }
};

CodeImage::CodeImage(std::string bytes, std::int64_t fileOffset, ProvenanceLimits limits,
                     std::optional<std::int64_t> dataAddress)
    : impl_(std::make_unique<Impl>(std::move(bytes), fileOffset, limits, dataAddress)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
CodeImage::~CodeImage() = default;

bool CodeImage::Holds(std::int64_t fileOffset) const {
    return impl_->Holds(fileOffset);
}

// The pointer belongs to the image and stays good as long as the image does. Null means the offset
// lies outside the bytes or does not decode.
const exe::DetailedInstruction* CodeImage::At(std::int64_t fileOffset) const {
    return impl_->At(fileOffset);
}

std::int64_t CodeImage::RoutineOf(std::int64_t fileOffset) const {
    return impl_->RoutineOf(fileOffset);
}

std::int64_t CodeImage::RoutineEnd(std::int64_t entry) const {
    return impl_->RoutineEnd(entry);
}

Origin CodeImage::OriginOf(std::int64_t fileOffset, const std::string& reg) {
    Impl& d = *impl_;
    // Each query starts with a fresh step budget, while summaries and global values found by
    // earlier queries are reused.
    d.Steps = 0;
    d.BoundHit = false;
    Origin o;
    const std::int64_t entry = d.RoutineOf(fileOffset);
    WalkRequest req;
    req.StateAt = fileOffset;
    const WalkResult w = d.Walk(entry, req);
    if (w.Bound || !w.Before) {
        o.From = w.Bound ? ValueOrigin::BoundReached : ValueOrigin::Unknown;
        return o;
    }
    // "#1": the instruction's second operand (a memory word it reads).
    const exe::DetailedInstruction* in = d.At(fileOffset);
    // The state is the one before the instruction, so the value is read as the instruction itself
    // finds it.
    const Val read = reg == "#1" && in != nullptr && in->Operands.size() >= 2
                         ? d.Read(*w.Before, in->Operands[1], req)
                         : d.ReadReg(*w.Before, reg);
    const Val v = d.Resolve(read, entry, 0, o.Steps);
    if (v.Bound || d.BoundHit) {
        o.From = ValueOrigin::BoundReached;
        return o;
    }
    if (v.K == VK::Const) {
        o.From = ValueOrigin::Constant;
        o.Constant = v.N;
    } else if (v.K == VK::Date) {
        o.From = v.O;
        o.Form = v.F;
        // From and Form have to be set by now, as OriginText words this step from them. It goes to
        // the front, so that the evidence begins at the date call.
        if (const Insn* made = d.At(v.At))
            o.Steps.insert(o.Steps.begin(), StepOf(*made, OriginText(o)));
    }
    return o;
}

Uses CodeImage::UsesOf(std::int64_t fileOffset, const std::string& reg) {
    Impl& d = *impl_;
    d.Steps = 0;
    d.BoundHit = false;
    Uses uses;
    WalkRequest req;
    req.MarkAt = fileOffset;
    req.MarkReg = reg;
    WalkResult w = d.Walk(d.RoutineOf(fileOffset), req);
    uses.All = w.Uses;
    uses.BoundReached = w.Bound;
    // A marked word stored to a direct address: every load of it in the image, followed from there.
    std::set<std::int64_t> done;
    // Kept as a work list: a loaded value that is stored to another direct address adds that
    // address, and done keeps words copied in a circle from being followed for ever.
    std::vector<std::int64_t> todo(w.MarkedGlobals.begin(), w.MarkedGlobals.end());
    int sites = 0;
    while (!todo.empty() && !uses.BoundReached) {
        const std::int64_t address = todo.back();
        todo.pop_back();
        if (!done.insert(address).second)
            continue;
        const auto refs = d.DirectRefs.find(address);
        static const std::vector<std::size_t> none;
        for (const std::size_t ref : refs == d.DirectRefs.end() ? none : refs->second) {
            const Insn& in = d.Code[ref];
            // This loop takes instructions that read the whole word as their second operand. Those
            // that name it as their first are left to the loop below.
            if (in.Operands.size() < 2 || in.Operands[1].Type != Operand::Kind::Mem ||
                !in.Operands[1].Base.empty() || !in.Operands[1].Index.empty() ||
                (in.Operands[1].Imm & 0xFFFF) != address || in.Operands[1].Size != 2)
                continue;
            if (in.Operands[0].Type != Operand::Kind::Reg) {
                uses.All.push_back(
                    {UseKind::Unfollowed, StepOf(in, "read where the walk cannot follow")});
                continue;
            }
            // The count runs over all addresses of the query. The 65th such instruction sets
            // BoundReached, which also ends the outer loop.
            if (++sites > 64) {
                uses.BoundReached = true;
                break;
            }
            // After a MOV the register holds the marked value, so a new walk marks it there, just
            // as the first walk did for the register asked about.
            WalkRequest next;
            next.MarkAt = in.Plain.Offset;
            next.MarkReg = in.Operands[0].Reg;
            if (in.Mnemonic != "mov") {
                // The word is an operand of arithmetic or a compare: that is the use.
                if (in.Mnemonic == "cmp")
                    uses.All.push_back({UseKind::Compared, StepOf(in, "compared")});
                else
                    uses.All.push_back({UseKind::Arithmetic, StepOf(in, "arithmetic")});
                continue;
            }
            const WalkResult r = d.Walk(d.RoutineOf(in.Plain.Offset), next);
            uses.All.insert(uses.All.end(), r.Uses.begin(), r.Uses.end());
            uses.BoundReached = uses.BoundReached || r.Bound;
            todo.insert(todo.end(), r.MarkedGlobals.begin(), r.MarkedGlobals.end());
        }
        // Compares and pushes of the memory word itself.
        for (const std::size_t ref : refs == d.DirectRefs.end() ? none : refs->second) {
            const Insn& in = d.Code[ref];
            // A MOV adds no use in this loop: loads into a register have been walked from above,
            // and a store merely replaces the word.
            for (std::size_t k = 0; k < in.Operands.size(); ++k) {
                const Operand& op = in.Operands[k];
                if (op.Type != Operand::Kind::Mem || !op.Base.empty() || !op.Index.empty() ||
                    (op.Imm & 0xFFFF) != address)
                    continue;
                // The constant sorts the compare just as Execute does for a marked register.
                if (in.Mnemonic == "cmp" && k == 0 && in.Operands.size() == 2 &&
                    in.Operands[1].Type == Operand::Kind::Imm) {
                    const std::int64_t c = in.Operands[1].Imm;
                    if (c == 10)
                        uses.All.push_back(
                            {UseKind::TwoDigits,
                             StepOf(in, "compared with 10: a zero put before one digit")});
                    else if (c == 99 || c == 100)
                        uses.All.push_back(
                            {UseKind::RangeCheck, StepOf(in, "compared with 99 or 100")});
                    else if (c == 0)
                        uses.All.push_back({UseKind::Harmless, StepOf(in, "compared with 0")});
                    else
                        uses.All.push_back(
                            {UseKind::Compared, StepOf(in, "compared with another value")});
                } else if (in.Mnemonic == "push") {
                    // Pushed straight from memory: where the routine called takes it.
                    const Insn* call = nullptr;
                    // The first call within reach is taken as the one that gets the word. The code
                    // is read straight on by address, without following jumps, and the search ends
                    // past 64 bytes.
                    for (const Insn* n = d.At(in.Plain.Offset + in.Plain.Size);
                         n != nullptr && !call; n = d.At(n->Plain.Offset + n->Plain.Size)) {
                        if (n->Mnemonic == "call" || n->Mnemonic == "lcall")
                            call = n;
                        if (n->Plain.Offset > in.Plain.Offset + 64)
                            break;
                    }
                    if (call == nullptr || !call->Plain.RelativeCall)
                        uses.All.push_back({UseKind::Passed, StepOf(in, "passed to a routine")});
                    if (call != nullptr && call->Plain.RelativeCall) {
                        // Counts pushes between the push and the call to find the argument.
                        int later = 0;
                        // Each later push puts one more word on top: with one push in between, the
                        // word is found at [BP+6]. Comparing pointers works because At gives the
                        // same pointer for the same offset each time.
                        for (const Insn* n = d.At(in.Plain.Offset + in.Plain.Size); n != call;
                             n = d.At(n->Plain.Offset + n->Plain.Size))
                            later += n->Mnemonic == "push" ? 1 : n->Mnemonic == "pop" ? -1 : 0;
                        WalkRequest inner;
                        inner.MarkArg = 4 + 2 * later;
                        inner.Depth = 1;
                        const WalkResult r = d.Walk(call->Plain.Target, inner);
                        // MergeCalleeUses reports into a WalkResult, so a temporary one collects
                        // the uses, worded as for a call met in a walk.
                        WalkResult merged;
                        d.MergeCalleeUses(merged, r, *call, call->Plain.Target);
                        uses.All.insert(uses.All.end(), merged.Uses.begin(), merged.Uses.end());
                        uses.BoundReached = uses.BoundReached || r.Bound;
                    }
                } else if (in.Mnemonic != "mov" && in.Mnemonic != "cmp") {
                    uses.All.push_back(
                        {UseKind::Arithmetic, StepOf(in, "arithmetic on the stored word")});
                } else if (in.Mnemonic == "cmp") {
                    uses.All.push_back(
                        {UseKind::Compared, StepOf(in, "compared with another value")});
                }
            }
        }
    }
    uses.BoundReached = uses.BoundReached || d.BoundHit;
    return uses;
}

int CodeImage::ReferencesTo(std::int64_t from, std::int64_t to, bool stores) const {
    const std::vector<Insn>& code = impl_->Code;
    // Operands are cut to 16 bits before the test, as addresses are in the rest of the walk. The
    // range includes from and excludes to.
    const auto inRange = [from, to](std::int64_t v) {
        v &= 0xFFFF;
        return v >= from && v < to;
    };
    int n = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const Insn& in = code[i];
        const auto& ops = in.Operands;
        bool named = false;
        for (const Operand& op : ops)
            named = named || (op.Type == Operand::Kind::Mem && op.Base.empty() &&
                              op.Index.empty() && inRange(op.Imm));
        // An immediate may be a plain number, so it counts where it is used like an address:
        // pushed, loaded into a register that is pushed next, or stored as a word if stores is
        // set. MOV AX,0120h followed by PUSH AX counts once, at the MOV.
        if (in.Mnemonic == "push" && ops.size() == 1 && ops[0].Type == Operand::Kind::Imm)
            named = named || inRange(ops[0].Imm);
        if (in.Mnemonic == "mov" && ops.size() == 2 && ops[1].Type == Operand::Kind::Imm &&
            inRange(ops[1].Imm)) {
            // A pointer stored, or loaded into a register that is pushed next.
            const bool pushedNext = ops[0].Type == Operand::Kind::Reg && i + 1 < code.size() &&
                                    code[i + 1].Mnemonic == "push" &&
                                    code[i + 1].Operands.size() == 1 &&
                                    code[i + 1].Operands[0].Type == Operand::Kind::Reg &&
                                    code[i + 1].Operands[0].Reg == ops[0].Reg;
            const bool stored = stores && ops[0].Type == Operand::Kind::Mem && ops[0].Size == 2;
            named = named || pushedNext || stored;
        }
        // An instruction counts once, however many of its operands fall in the range.
        n += named ? 1 : 0;
    }
    return n;
}

bool CodeImage::RoutineUsesConstant(std::int64_t fileOffset, std::int64_t value, int depth) const {
    const Impl& d = *impl_;
    // The offset may lie anywhere in the routine, since the search starts at the entry found for
    // it.
    const std::int64_t entry = d.RoutineOf(fileOffset), end = d.RoutineEnd(entry);
    for (const Insn* at = d.At(entry); at != nullptr && at->Plain.Offset < end;
         at = d.At(at->Plain.Offset + at->Plain.Size)) {
        const Insn& in = *at;
        // Targets of jumps and calls are passed over, as they are places in the code and may equal
        // the value by chance.
        for (const Operand& op : in.Operands)
            if (op.Type == Operand::Kind::Imm && op.Imm == value && !in.Plain.RelativeJump &&
                !in.Plain.RelativeCall)
                return true;
        // depth falls by one with each level, which ends the search even where routines call each
        // other.
        if (depth > 0 && in.Plain.RelativeCall && d.Holds(in.Plain.Target) &&
            RoutineUsesConstant(in.Plain.Target, value, depth - 1))
            return true;
    }
    return false;
}

std::string OriginText(const Origin& origin) {
    std::string what;
    // The form gives the first half of the text. It is used for the date origins below and dropped
    // for a constant, a reached bound or an unknown origin.
    switch (origin.Form) {
    case DateForm::FullYear:
        what = "today's year";
        break;
    case DateForm::Since1900:
        what = "today's year - 1900";
        break;
    case DateForm::TwoDigits:
        what = "today's two-digit year";
        break;
    case DateForm::BcdYear:
        what = "today's two-digit year (BCD)";
        break;
    case DateForm::Century:
        what = "today's century (BCD)";
        break;
    case DateForm::ClockCx:
        what = "today's century and year (BCD)";
        break;
    case DateForm::FileDx:
        what = "a file's date";
        break;
    case DateForm::Other:
        what = "a value made from a date";
        break;
    }
    switch (origin.From) {
    case ValueOrigin::DosDate:
        return what + " from INT 21h AH=2Ah";
    case ValueOrigin::BiosClock:
        return what + " from INT 1Ah AH=04h";
    case ValueOrigin::FileDate:
        return what + " from INT 21h AX=5700h";
    case ValueOrigin::RuntimeDate:
        return what + " from the run-time's date call";
    case ValueOrigin::Constant:
        return "a constant";
    case ValueOrigin::BoundReached:
        return "not followed to its end (bound reached)";
    case ValueOrigin::Unknown:
        break;
    }
    return "a value the code does not show (typed, read or passed in)";
}

std::string UseText(UseKind kind) {
    // Without a default label the compiler can warn when a kind has no text. The empty string
    // after the switch is for a value that matches none of the cases.
    switch (kind) {
    case UseKind::TwoDigits:
        return "shown as two digits";
    case UseKind::AfterCentury:
        return "shown as two digits behind a literal 19";
    case UseKind::InFull:
        return "shown as a whole number";
    case UseKind::RangeCheck:
        return "checked against 99 or 100";
    case UseKind::Compared:
        return "compared with another value";
    case UseKind::Arithmetic:
        return "used in arithmetic";
    case UseKind::SetDate:
        return "set as the DOS date";
    case UseKind::Expanded:
        return "turned back into a year";
    case UseKind::Passed:
        return "passed to a routine";
    case UseKind::Returned:
        return "returned to the caller";
    case UseKind::Unfollowed:
        return "not followed";
    case UseKind::Harmless:
        return "tested";
    }
    return {};
}

} // namespace dw::fix
