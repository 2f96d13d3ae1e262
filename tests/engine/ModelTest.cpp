// The table engine against a plain model of its behaviour, under random call sequences: one table file
// opened by a table and up to two clones over its store, with moves, filters, key ranges, sort orders
// and options (new records placed in order), finds, lookups, the filter search, bookmarks, edits,
// inserts, deletes, cancelling and committing all changes, saving (also sorted on the index), refreshing
// and user data. The model is a list of rows and, per dataset, a list of row ids; after every step each
// dataset's view, current record and values, and the user data released so far, are compared. A failing
// sequence is shrunk to the shortest one that still fails and printed as readable steps.
//
// By default a bounded number of seeds runs (a few seconds, also under the sanitizers). A longer run is
// one command:
//     TELLARY_MODEL_SEEDS=5000 ./build/tests/engine/engine_model_test
// and one seed alone (to replay a failure): TELLARY_MODEL_SEED=1234.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <unistd.h>

namespace tally::test {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- steps

enum Op {
    opFirst,
    opLast,
    opNext,
    opPrior,
    opRecNo,
    opFilter,
    opFiltered,
    opIndex,
    opOptions,
    opFind,
    opLocate,
    opEdit,
    opAppend,
    opDelete,
    opCancelChanges,
    opCommitChanges,
    opGetBookmark,
    opGotoBookmark,
    opCloseOpen,
    opRange,
    opCancelRange,
    opSave,
    opRefresh,
    opUserData,
    opLookup,
    opFindFilter,
    opSortOnSave,
    // Not a step: this is the number of step kinds, and it sizes kWeights in RandomStep.
    opCount
};

// A step's value indexes this list. Model::PassesFilter needs a branch for each text; any text
// without one lets every row pass in the model.
const char* const kFilters[] = {
    "", "N > 3", "S like 'a*'", "N < 6 and S like 'b*'", "S = 'ab'", "N >= 2 and N <= 7"};
// Index 0 means no index, so the view keeps store order. Model::Compare knows each of the other
// entries.
const char* const kIndexes[] = {"", "N", "S", "N;S", "S;N"};
// The values written to S, including the empty text, which LookupByKey reports as null.
const char* const kTexts[] = {"", "a", "ab", "b", "ba", "c"};
// Indexed by a step's value: every combination of descending order and in-order insertion.
const unsigned kOptions[] = {0, vsoDescendSort, vsoInsertInOrder, vsoDescendSort | vsoInsertInOrder};

// One random call. The fields a, b and c hold indexes or plain values, read as Do and Describe
// expect for that op.
struct Step {
    Op op;
    int ds;      // which dataset
    int a, b, c; // the step's values, each op reads what it needs
};

// Renders a step as readable pseudo-code for the failure report, reading a, b and c the same way
// Do does.
std::string Describe(const Step& s) {
    std::ostringstream o;
    o << "D" << s.ds << ".";
    switch (s.op) {
    case opFirst:
        o << "First";
        break;
    case opLast:
        o << "Last";
        break;
    case opNext:
        o << "Next";
        break;
    case opPrior:
        o << "Prior";
        break;
    case opRecNo:
        o << "RecNo := " << s.a;
        break;
    case opFilter:
        o << "Filter := \"" << kFilters[s.a] << "\"";
        break;
    case opFiltered:
        o << "Filtered := " << (s.a ? "true" : "false");
        break;
    case opIndex:
        o << "IndexFieldNames := \"" << kIndexes[s.a] << "\"";
        break;
    case opOptions:
        o << "SortOptions := " << kOptions[s.a];
        break;
    case opFind:
        // A nonzero b restarts from the first row. Zero continues after the current row, matching
        // the start that Do computes.
        o << "FindByFields(\"N\", \"" << s.a << "\", " << (s.b ? "restart" : "continue") << ")";
        break;
    case opLocate:
        o << "LocateByKey(\"N\", " << s.a << ")";
        break;
    case opEdit:
        // c = 0 posts, c = 1 cancels, and c = 2 moves with Next, which posts the edit.
        o << "Edit; N := " << s.a << "; S := '" << kTexts[s.b] << "'; "
          << (s.c == 0   ? "Post"
              : s.c == 1 ? "Cancel"
                         : "Next (posts)");
        break;
    case opAppend:
        o << "Append; N := " << s.a << "; S := '" << kTexts[s.b] << "'; " << (s.c ? "Cancel" : "Post");
        break;
    case opDelete:
        o << "Delete";
        break;
    case opCancelChanges:
        o << "CancelChanges";
        break;
    case opCommitChanges:
        o << "CommitChanges";
        break;
    case opGetBookmark:
        o << "bookmark " << s.a << " := GetBookmark";
        break;
    case opGotoBookmark:
        o << "GotoBookmark(bookmark " << s.a << ")";
        break;
    case opCloseOpen:
        o << "Close or Open";
        break;
    case opRange:
        o << "SetKeyRange(N " << s.a << " to " << s.b << ")";
        break;
    case opCancelRange:
        o << "CancelKeyRange";
        break;
    case opSave:
        o << "SaveChanges";
        break;
    case opRefresh:
        o << "Refresh";
        break;
    case opUserData:
        o << "user data on the current record";
        break;
    case opLookup:
        o << "LookupByKey(\"N\", " << s.a << ", \"S\")";
        break;
    case opFindFilter:
        o << (s.a ? (s.b ? "FindFirst" : "FindLast") : (s.b ? "FindNext" : "FindPrior"));
        break;
    case opSortOnSave:
        o << "SaveOptions := " << (s.a ? "savSortOnIndex" : "none");
        break;
    default:
        o << "?";
        break;
    }
    return o.str();
}

// Picks an op by weight, a dataset uniformly, and the values that op reads.
Step RandomStep(std::mt19937& rng, int datasets) {
    // Weights: moves and searches often, the heavy steps (save, refresh) rarely.
    static const int kWeights[opCount] = {3, 3, 5, 4, 3, 3, 3, 3, 3, 4, 3, 7, 5, 3,
                                          1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 2, 3, 1};
    int total = 0;
    for (int w : kWeights)
        total += w;
    // r falls in [0, total); weights are subtracted until r lands inside one. For example, r = 7:
    // opFirst (3) leaves 4, opLast (3) leaves 1, and 1 < 5 selects opNext.
    int r = int(rng() % unsigned(total));
    int op = 0;
    while (r >= kWeights[op])
        r -= kWeights[op++];
    Step s{Op(op), int(rng() % unsigned(datasets)), 0, 0, 0};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    switch (s.op) {
    case opRecNo:
        // Ranges from -1 to 10, so record numbers below 1 and past the row count are tried too; Do
        // clamps them.
        s.a = pick(12) - 1;
        break;
    case opFilter:
        s.a = pick(6);
        break;
    case opFiltered:
        s.a = pick(2);
        break;
    case opIndex:
        s.a = pick(5);
        break;
    case opOptions:
        s.a = pick(4);
        break;
    case opFind:
        s.a = pick(10);
        s.b = pick(2);
        break;
    case opLocate:
        s.a = pick(10);
        break;
    case opEdit:
        s.a = pick(10);
        s.b = pick(6);
        s.c = pick(3);
        break;
    case opAppend:
        s.a = pick(10);
        s.b = pick(6);
        // True one time in four, so most appends are posted.
        s.c = pick(4) == 0;
        break;
    case opGetBookmark:
    case opGotoBookmark:
        s.a = pick(2);
        break;
    case opLookup:
        s.a = pick(10);
        break;
    case opFindFilter:
        s.a = pick(2);
        s.b = pick(2);
        break;
    case opSortOnSave:
        s.a = pick(2);
        break;
    case opRange:
        s.a = pick(6);
        // hi runs from lo to lo + 5, so a range is never inverted.
        s.b = s.a + pick(6);
        break;
    default:
        break;
    }
    return s;
}

// ---------------------------------------------------------------- the model

struct MRow {
    // The row's unique Id and its N value. The id is how views, bookmarks and the engine's Id
    // column are matched.
    int id = 0, n = 0;
    std::string s;
    // Deleted rows stay in the store until a commit, but no view shows them.
    enum { Unchanged, Modified, Inserted, Deleted } status = Unchanged;
    bool backup = false; // the values before the first change
    // bn and bs hold the values restored by Revert; they are valid only while backup is set.
    int bn = 0;
    std::string bs;
    bool user = false; // has user data
};

// A new row in the Unchanged state, without backup or user data.
MRow NewRow(int id, int n, const std::string& s) {
    MRow r;
    r.id = id;
    r.n = n;
    r.s = s;
    return r;
}

// The model of one dataset: its settings and the row ids it should show, in order.
struct MView {
    bool open = false;
    std::string filter;
    bool filtered = false;
    // Index into kIndexes; 0 means no index.
    int index = 0;
    unsigned options = 0;
    bool range = false;
    // Inclusive bounds on N, applied only while range is set.
    int lo = 0, hi = 0;
    std::vector<int> rows; // ids in view order
    // Zero-based position in rows; -1 when there is no current record.
    int pos = -1;
    bool ordered = false;    // the sorted mark
    bool fresh = false;      // rebuilt by this step: equal sort keys may stand in any order
    bool posByIndex = false; // a fresh view's current record is its first, whichever that is
    bool sortOnSave = false;
    // Each slot holds the row id that was current when GetBookmark ran, or nothing.
    std::optional<int> bookmarks[2];
};

// The expected state of the shared store, the saved file and every dataset.
struct Model {
    std::vector<MRow> store; // store order
    std::vector<MRow> file;  // what the table file holds
    std::vector<MView> views;
    // User data the engine should have released so far, compared with the count from the engine's
    // handler.
    int released = 0;
    // Starts above the initial ids (at most 1 to 8), so appended ids never clash with loaded ones.
    int nextId = 100;
    int changes = 0; // posts and deletes since the changes were last made final or taken back

    // Linear search by id; null once the row has been purged.
    MRow* Row(int id) {
        for (MRow& r : store)
            if (r.id == id) return &r;
        return nullptr;
    }
    // The id at the current position, or -1 when pos is outside the rows.
    int Current(const MView& v) const {
        return v.pos >= 0 && v.pos < int(v.rows.size()) ? v.rows[size_t(v.pos)] : -1;
    }

    // The range is checked first and applies whether or not the filter is on. The filter text
    // applies only while filtered is set.
    static bool Passes(const MRow& r, const MView& v) {
        if (v.range && (r.n < v.lo || r.n > v.hi)) return false;
        return !v.filtered || PassesFilter(r, v.filter);
    }
    static bool PassesFilter(const MRow& r, const std::string& f) {
        if (f == "N > 3") return r.n > 3;
        if (f == "S like 'a*'") return !r.s.empty() && r.s[0] == 'a';
        if (f == "N < 6 and S like 'b*'") return r.n < 6 && !r.s.empty() && r.s[0] == 'b';
        if (f == "S = 'ab'") return r.s == "ab";
        if (f == "N >= 2 and N <= 7") return r.n >= 2 && r.n <= 7;
        return true;
    }
    // The index order: each key field in turn, the other way round with vsoDescendSort.
    static int Compare(const MRow& a, const MRow& b, const MView& v) {
        // Text compares byte by byte through std::string ordering; with index 0 every pair
        // compares equal.
        const std::string idx = kIndexes[v.index];
        int r = 0;
        auto byN = [&] { return (a.n > b.n) - (a.n < b.n); };
        auto byS = [&] { return (a.s > b.s) - (a.s < b.s); };
        if (idx == "N") r = byN();
        if (idx == "S") r = byS();
        if (idx == "N;S") r = byN() != 0 ? byN() : byS();
        if (idx == "S;N") r = byS() != 0 ? byS() : byN();
        // Descending order negates the whole comparison, key fields included.
        return (v.options & vsoDescendSort) ? -r : r;
    }
    // Recomputes the visible ids from the store. With keep set, the same row stays current if it
    // is still shown; otherwise the first row becomes current.
    void Rebuild(MView& v, bool keep) {
        const int remembered = Current(v);
        v.rows.clear();
        for (const MRow& r : store)
            if (r.status != MRow::Deleted && Passes(r, v)) v.rows.push_back(r.id);
        // Unindexed views keep store order and are not marked fresh. Sorted views are marked
        // fresh, because the engine may order equal keys in a different way.
        if (v.index != 0) {
            std::stable_sort(v.rows.begin(), v.rows.end(),
                             [&](int a, int b) { return Compare(*Row(a), *Row(b), v) < 0; });
            v.ordered = true;
            v.fresh = true;
        }
        v.pos = -1;
        if (keep && remembered >= 0) {
            auto it = std::find(v.rows.begin(), v.rows.end(), remembered);
            if (it != v.rows.end()) v.pos = int(it - v.rows.begin());
        }
        // Set when the current record fell back to the first row. Compare then keeps the engine's
        // first row instead of looking up an older id.
        v.posByIndex = v.pos < 0 && !v.rows.empty();
        if (v.pos < 0 && !v.rows.empty()) v.pos = 0;
    }
    // After a change through one dataset, every other open view is rebuilt with its own settings
    // and keeps its current row. Passing -1 rebuilds all views.
    void RebuildOthers(int except) {
        for (size_t i = 0; i < views.size(); ++i)
            if (int(i) != except && views[i].open) Rebuild(views[i], true);
    }
    // The counter also covers changes that leave no status behind. For example, a row inserted and
    // then deleted is purged, yet a save or cancel still counts as having work to do.
    bool HasChanges() const {
        return changes > 0 || std::any_of(store.begin(), store.end(),
                                          [](const MRow& r) { return r.status != MRow::Unchanged; });
    }
    // A purged row with user data adds to the released count.
    void Purge(size_t i) {
        if (store[i].user) ++released;
        store.erase(store.begin() + long(i));
    }
    // Walks backwards so that erasing a deleted row does not shift rows not yet visited.
    void Commit() {
        changes = 0;
        for (size_t i = store.size(); i-- > 0;) {
            if (store[i].status == MRow::Deleted) {
                Purge(i);
                continue;
            }
            store[i].status = MRow::Unchanged;
            store[i].backup = false;
        }
    }
    // Inserted rows are dropped, and modified or deleted rows get their first values back.
    void Revert() {
        changes = 0;
        for (size_t i = store.size(); i-- > 0;) {
            MRow& r = store[i];
            if (r.status == MRow::Inserted) {
                Purge(i);
                continue;
            }
            if (r.backup) {
                r.n = r.bn;
                r.s = r.bs;
            }
            r.status = MRow::Unchanged;
            r.backup = false;
        }
    }
    // A save with savSortOnIndex sorts the store by the saving dataset's key, always ascending.
    void SortOnSave(const MView& v) {
        if (!v.sortOnSave || v.index == 0) return;
        MView ascending = v;
        ascending.options = 0;
        std::stable_sort(store.begin(), store.end(),
                         [&](const MRow& a, const MRow& b) { return Compare(a, b, ascending) < 0; });
    }
    // Keeps only the values from before the first change. Inserted rows have nothing to restore,
    // so they get no backup.
    void Change(MRow& r) {
        if (r.status == MRow::Inserted || r.backup) return;
        r.backup = true;
        r.bn = r.n;
        r.bs = r.s;
    }
};

// ---------------------------------------------------------------- one run

const std::vector<TTallyFieldDef> kDefs = {FieldDef("Id", 'i'), FieldDef("N", 'i'), FieldDef("S", '5')};

// One table file with its datasets and the model of both, built from one seed.
class Run {
  public:
    Run(const fs::path& file, unsigned seed, int datasets) : file_(file) {
        std::mt19937 rng(seed);
        std::vector<std::vector<std::string>> rows;
        // 0 to 8 rows with ids 1 to count, random N values and texts; the file and the model start
        // identical.
        const int count = int(rng() % 9);
        for (int i = 0; i < count; ++i) {
            MRow r = NewRow(i + 1, int(rng() % 10), kTexts[rng() % 6]);
            model_.store.push_back(r);
            rows.push_back({std::to_string(r.id), std::to_string(r.n), r.s});
        }
        model_.file = model_.store;
        TTallyStream s = MakeImage(kDefs, rows);
        std::ofstream(file_, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.Bytes.data()), std::streamsize(s.Bytes.size()));
        for (int i = 0; i < datasets; ++i) {
            auto t = std::make_unique<TTallyTable>("D" + std::to_string(i));
            if (i == 0) {
                t->SetTableName(file_.string());
                // The release handler is attached to D0 only, and released_ counts each call it
                // receives.
                t->OnDestroyRecordData = [this](TTallyDataset&, void*) { ++released_; };
            } else {
                t->SetLoadMode(lmClone);
                t->SetCloneSource(tables_[0].get());
            }
            t->SetRangeFieldNames("N");
            t->SetUniqueFieldNames("Id");
            tables_.push_back(std::move(t));
            model_.views.emplace_back();
        }
        // Opens only after every table is set up, in order, so D0 is open before its clones open.
        for (int i = 0; i < datasets; ++i) {
            tables_[size_t(i)]->Open();
            model_.views[size_t(i)].open = true;
            model_.Rebuild(model_.views[size_t(i)], false);
        }
    }
    // Tables are destroyed in reverse, clones before their source.
    ~Run() {
        for (size_t i = tables_.size(); i-- > 0;)
            tables_[i].reset();
    }

    // Applies a step to both; an empty text when they agree afterwards, else what differs.
    std::string Apply(const Step& s) {
        try {
            Do(s);
        } catch (const std::exception& e) {
            return std::string("the engine raised: ") + e.what();
        }
        return Compare();
    }
    // The user data released once every dataset has gone.
    std::string Finish() {
        for (const MRow& r : model_.store)
            if (r.user) ++model_.released;
        for (size_t i = tables_.size(); i-- > 0;)
            tables_[i].reset();
        if (released_ != model_.released)
            return "user data released at the end: engine " + std::to_string(released_) + ", model " +
                   std::to_string(model_.released);
        return {};
    }

  private:
    void Do(const Step& s) {
        TTallyTable& t = *tables_[size_t(s.ds)];
        MView& v = model_.views[size_t(s.ds)];
        // fresh and posByIndex describe only what this step rebuilds, so they are cleared first.
        for (MView& each : model_.views)
            each.fresh = each.posByIndex = false;
        if (s.op == opCloseOpen) {
            if (s.ds == 0) return; // the source stays open while it has clones
            if (v.open) {
                t.Close();
                v.open = false;
                // Closing drops the dataset's key range, rows and bookmarks; reopening starts from
                // the settings alone.
                v.range = false;
                v.rows.clear();
                v.pos = -1;
                v.bookmarks[0].reset();
                v.bookmarks[1].reset();
            } else {
                t.Open();
                v.open = true;
                model_.Rebuild(v, false);
            }
            return;
        }
        // Steps on a closed dataset do nothing, and the engine is not called.
        if (!v.open) return;
        const int count = int(v.rows.size());
        switch (s.op) {
        case opFirst:
            t.First();
            // On an empty view the position stays -1.
            if (count) v.pos = 0;
            break;
        case opLast:
            t.Last();
            if (count) v.pos = count - 1;
            break;
        case opNext:
            t.Next();
            // Next at the last row, or with no current row, leaves the position as it is.
            if (v.pos >= 0 && v.pos < count - 1) ++v.pos;
            break;
        case opPrior:
            t.Prior();
            if (v.pos > 0) --v.pos;
            break;
        case opRecNo:
            t.SetRecNo(s.a);
            // For example, s.a = 10 with 4 rows gives position 3, and s.a = -1 gives position 0.
            if (count) v.pos = std::clamp(s.a, 1, count) - 1;
            break;
        case opFilter:
            t.SetFilter(kFilters[s.a]);
            v.filter = kFilters[s.a];
            model_.Rebuild(v, true);
            break;
        case opFiltered:
            t.SetFiltered(s.a != 0);
            v.filtered = s.a != 0;
            model_.Rebuild(v, true);
            // Switching Filtered makes the first row current, even if the kept row is still shown.
            if (!v.rows.empty()) {
                v.pos = 0;
                v.posByIndex = true;
            }
            break;
        case opIndex:
            t.SetIndexFieldNames(kIndexes[s.a]);
            // Setting the same index again changes nothing in the model.
            if (v.index != s.a) {
                v.index = s.a;
                if (s.a == 0) v.ordered = false;
                model_.Rebuild(v, true);
            }
            break;
        case opOptions:
            t.SetSortOptions(kOptions[s.a]);
            v.options = kOptions[s.a];
            model_.Rebuild(v, true);
            break;
        case opFind:
        case opLocate: {
            const bool found = s.op == opFind ? t.FindByFields("N", std::to_string(s.a), s.b != 0)
                                              : t.LocateByKey("N", TVariant(int64_t(s.a)), 0);
            // Continuing starts after the current row. From position -1 this is index 0, as for a
            // restart or a Locate.
            const int start = s.op == opFind && s.b == 0 ? v.pos + 1 : 0;
            int hit = -1;
            for (int i = std::max(start, 0); i < count && hit < 0; ++i)
                if (model_.Row(v.rows[size_t(i)])->n == s.a) hit = i;
            if (hit >= 0) v.pos = hit;
            // A disagreement is thrown, and Apply reports it as the failure.
            if (found != (hit >= 0))
                throw std::runtime_error(found ? "found, the model has no match" : "not found");
            break;
        }
        case opEdit: {
            if (count == 0) return;
            t.Edit();
            t.FieldByName("N").SetAsInteger(s.a);
            t.FieldByName("S").SetAsString(kTexts[s.b]);
            if (s.c == 1) {
                t.Cancel();
                break;
            }
            if (s.c == 0)
                t.Post();
            else
                t.Next();
            ++model_.changes;
            MRow& r = *model_.Row(model_.Current(v));
            const MRow before = r;
            model_.Change(r);
            r.n = s.a;
            r.s = kTexts[s.b];
            if (r.status != MRow::Inserted) r.status = MRow::Modified;
            // The view is not re-sorted after an edit. If the row's key changed, the view loses
            // its sorted mark instead.
            if (v.index != 0 && Model::Compare(before, r, v) != 0) v.ordered = false;
            model_.RebuildOthers(s.ds);
            // After a Next, the next row becomes current unless the edited row was the last.
            if (s.c == 2 && v.pos < count - 1) ++v.pos;
            break;
        }
        case opAppend: {
            t.Append();
            // Every append uses a new id, including cancelled ones, so ids stay unique.
            const int id = model_.nextId++;
            t.FieldByName("Id").SetAsInteger(id);
            t.FieldByName("N").SetAsInteger(s.a);
            t.FieldByName("S").SetAsString(kTexts[s.b]);
            if (s.c) {
                t.Cancel();
                break;
            }
            t.Post();
            ++model_.changes;
            MRow r = NewRow(id, s.a, kTexts[s.b]);
            r.status = MRow::Inserted;
            model_.store.push_back(r);
            v.rows.push_back(id);
            v.pos = int(v.rows.size()) - 1;
            // Without in-order insertion, the row stays at the end and clears the sorted mark if
            // it sorts before its neighbour. With it, the row moves before the first row that is
            // not smaller. For example, N values [1,3,5] plus 4 give at = 2 and the order
            // [1,3,4,5].
            if (v.index != 0 && v.ordered && v.rows.size() > 1) {
                auto cmp = [&](size_t i) { return Model::Compare(*model_.Row(v.rows[i]), r, v); };
                if (!(v.options & vsoInsertInOrder)) {
                    if (cmp(v.rows.size() - 2) > 0) v.ordered = false;
                } else {
                    size_t at = 0;
                    while (at + 1 < v.rows.size() && cmp(at) < 0)
                        ++at;
                    std::rotate(v.rows.begin() + long(at), v.rows.end() - 1, v.rows.end());
                    v.pos = int(at);
                }
            }
            model_.RebuildOthers(s.ds);
            break;
        }
        case opDelete: {
            if (count == 0 || v.pos < 0) return;
            t.Delete();
            ++model_.changes;
            const int id = model_.Current(v);
            for (size_t i = 0; i < model_.store.size(); ++i) {
                MRow& r = model_.store[i];
                if (r.id != id) continue;
                // An inserted row that is deleted leaves the store at once; other rows are kept,
                // with a backup, as Deleted.
                if (r.status == MRow::Inserted) {
                    model_.Purge(i);
                } else {
                    model_.Change(r);
                    r.status = MRow::Deleted;
                }
                break;
            }
            v.rows.erase(v.rows.begin() + v.pos);
            // Deleting the last row makes the new last row current, or no row when the view is now
            // empty.
            if (v.pos >= int(v.rows.size())) v.pos = int(v.rows.size()) - 1;
            model_.RebuildOthers(s.ds);
            break;
        }
        case opCancelChanges:
        case opCommitChanges:
        case opSave:
            if (s.op == opCancelChanges) t.CancelChanges();
            if (s.op == opCommitChanges) t.CommitChanges();
            if (s.op == opSave) t.SaveChanges();
            // With nothing pending, the model stays as it is and no view is rebuilt.
            if (!model_.HasChanges()) break;
            if (s.op == opCancelChanges)
                model_.Revert();
            else
                model_.Commit();
            // A save sorts the store first, so the file keeps the saved order.
            if (s.op == opSave) model_.SortOnSave(v);
            if (s.op == opSave) model_.file = model_.store;
            model_.RebuildOthers(-1);
            break;
        // A refresh commits and saves pending changes, then releases all user data. It reloads the
        // store from the file, rebuilds every open view, and puts each current row back by id when
        // that row is still shown.
        case opRefresh: {
            t.Refresh();
            std::vector<int> current;
            for (MView& each : model_.views)
                current.push_back(each.open ? model_.Current(each) : -1);
            if (model_.HasChanges()) {
                model_.SortOnSave(v);
                model_.Commit();
                model_.file = model_.store;
            }
            for (const MRow& r : model_.store)
                if (r.user) ++model_.released;
            model_.store = model_.file;
            for (MRow& r : model_.store)
                r.user = false; // a new store: the old one's user data went with it
            for (size_t i = 0; i < model_.views.size(); ++i) {
                MView& each = model_.views[i];
                each.bookmarks[0].reset();
                each.bookmarks[1].reset();
                if (!each.open) continue;
                each.pos = -1;
                model_.Rebuild(each, false);
                auto it = std::find(each.rows.begin(), each.rows.end(), current[i]);
                if (it != each.rows.end()) {
                    each.pos = int(it - each.rows.begin());
                    each.posByIndex = false;
                }
            }
            // The engine's bookmarks refer to the old store, so they are dropped along with the
            // model's.
            for (auto& pair : bookmarks_)
                pair[0] = pair[1] = nullptr;
            break;
        }
        case opGetBookmark:
            // The engine bookmark is kept per dataset and slot; the model keeps the row id.
            bookmarks_[size_t(s.ds)][size_t(s.a)] = t.GetBookmark();
            v.bookmarks[s.a] = model_.Current(v) >= 0 ? std::optional<int>(model_.Current(v)) : std::nullopt;
            break;
        case opGotoBookmark: {
            // With no bookmark in the model, the step is skipped and the engine is not called.
            if (!v.bookmarks[s.a]) return;
            t.GotoBookmark(bookmarks_[size_t(s.ds)][size_t(s.a)]);
            auto it = std::find(v.rows.begin(), v.rows.end(), *v.bookmarks[s.a]);
            // If the bookmarked row is no longer shown, the position stays where it was.
            if (it != v.rows.end()) v.pos = int(it - v.rows.begin());
            break;
        }
        case opRange:
            t.SetKeyRange(std::to_string(s.a), std::to_string(s.b));
            v.range = true;
            v.lo = s.a;
            v.hi = s.b;
            // A new range does not keep the current row; the first row in range becomes current.
            model_.Rebuild(v, false);
            break;
        case opCancelRange:
            t.CancelKeyRange();
            v.range = false;
            model_.Rebuild(v, true);
            break;
        case opLookup: {
            // The expected value comes from the first row in view order with this N. An empty S
            // counts as null, as the engine reports it.
            const TVariant got = t.LookupByKey("N", {TVariant(int64_t(s.a))}, "S");
            std::string want = "(null)";
            for (int id : v.rows)
                if (model_.Row(id)->n == s.a) {
                    if (!model_.Row(id)->s.empty()) want = model_.Row(id)->s;
                    break;
                }
            const std::string have =
                std::holds_alternative<std::string>(got) ? std::get<std::string>(got) : "(null)";
            if (have != want) throw std::runtime_error("lookup gave " + have + ", model " + want);
            break;
        }
        case opFindFilter: {
            const bool restart = s.a != 0, forward = s.b != 0;
            const bool found = t.FindByFilter(restart, forward);
            // A restart begins at the first row (forward) or the last row (backward). Otherwise
            // the search begins next to the current row.
            const int start = restart ? (forward ? 0 : count - 1) : (forward ? v.pos + 1 : v.pos - 1);
            int hit = -1;
            // While the view is filtered, every shown row passes the filter, so the start row is
            // the match whenever it lies inside the view.
            if (v.filtered) {
                if (count > 0 && start >= 0 && start < count) hit = start;
            } else {
                for (int i = start; i >= 0 && i < count && hit < 0; i += forward ? 1 : -1)
                    if (v.filter.empty() || Model::PassesFilter(*model_.Row(v.rows[size_t(i)]), v.filter))
                        hit = i;
            }
            if (hit >= 0) v.pos = hit;
            if (found != (hit >= 0))
                throw std::runtime_error(found ? "found, the model has no match" : "not found");
            break;
        }
        case opSortOnSave:
            t.SetSaveOptions(s.a ? unsigned(savSortOnIndex) : 0u);
            v.sortOnSave = s.a != 0;
            break;
        case opUserData: {
            const TBookmark rec = t.GetBookmark();
            // Without a current record there is nowhere to attach data, so the step is skipped.
            if (rec == nullptr || v.pos < 0) return;
            // A static address that serves as the user-data pointer for every row.
            static int token;
            t.Store()->SetUserData(*rec, &token);
            model_.Row(model_.Current(v))->user = true;
            break;
        }
        default:
            break;
        }
    }

    // Every dataset as the model has it; a fresh sorted view may order equal keys its own way, which
    // the model then takes.
    std::string Compare() {
        std::ostringstream why;
        for (size_t d = 0; d < tables_.size(); ++d) {
            TTallyTable& t = *tables_[d];
            MView& v = model_.views[d];
            const std::string name = "D" + std::to_string(d);
            if (t.Active() != v.open) return name + (v.open ? " is closed" : " is open");
            if (!v.open) continue;
            if (t.State() != dsBrowse) return name + " is not browsing";
            std::vector<int> shown;
            // Column 0 holds Id, so the view is read as a list of ids.
            for (int i = 0; i < t.RecordCount(); ++i)
                shown.push_back(std::stoi(t.DisplayTextAt(i, 0)));
            auto text = [](const std::vector<int>& ids) {
                std::string s;
                for (int id : ids)
                    s += std::to_string(id) + " ";
                return s;
            };
            // A fresh view must hold the same ids as the model, in non-decreasing key order. The
            // model then takes the engine's order and follows its current row by id.
            if (v.fresh) {
                std::vector<int> a = shown, b = v.rows;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                bool sorted = a == b;
                for (size_t i = 1; sorted && i < shown.size(); ++i)
                    sorted = Model::Compare(*model_.Row(shown[i - 1]), *model_.Row(shown[i]), v) <= 0;
                if (!sorted)
                    return name + " view ids " + text(shown) + ", model " + text(v.rows) +
                           "(any order of equal keys)";
                const int current = model_.Current(v);
                v.rows = shown;
                if (!v.posByIndex && current >= 0)
                    v.pos = int(std::find(v.rows.begin(), v.rows.end(), current) - v.rows.begin());
            } else if (shown != v.rows) {
                return name + " view ids " + text(shown) + ", model " + text(v.rows);
            }
            // RecNo is 1-based, and 0 stands for no current record.
            const int recNo = v.pos >= 0 && v.pos < int(v.rows.size()) ? v.pos + 1 : 0;
            if (t.RecNo() != recNo)
                return name + " RecNo " + std::to_string(t.RecNo()) + ", model " + std::to_string(recNo);
            for (size_t i = 0; i < shown.size(); ++i) {
                const MRow& r = *model_.Row(shown[i]);
                const std::string n = t.DisplayTextAt(int(i), 1), s = t.DisplayTextAt(int(i), 2);
                if (n != std::to_string(r.n) || s != r.s)
                    return name + " row " + std::to_string(r.id) + " holds " + n + " '" + s + "', model " +
                           std::to_string(r.n) + " '" + r.s + "'";
            }
        }
        if (released_ != model_.released)
            return "user data released: engine " + std::to_string(released_) + ", model " +
                   std::to_string(model_.released);
        return {};
    }

    // The path of the table file, rewritten by each new Run.
    fs::path file_;
    Model model_;
    std::vector<std::unique_ptr<TTallyTable>> tables_;
    // Up to three datasets, each with two bookmark slots. Zero-initialised, and reset to null by a
    // refresh.
    TBookmark bookmarks_[3][2] = {};
    // Counted by D0's release handler.
    int released_ = 0;
};

// Where a replay failed and the text describing why.
struct Failure {
    size_t step; // index of the failing step, or the sequence's length for the final check
    std::string what;
};

// Each replay starts a new Run from the same seed, so the initial rows are the same every time.
std::optional<Failure> Replay(const fs::path& file, unsigned seed, int datasets,
                              const std::vector<Step>& steps) {
    Run run(file, seed, datasets);
    for (size_t i = 0; i < steps.size(); ++i)
        if (std::string why = run.Apply(steps[i]); !why.empty()) return Failure{i, why};
    if (std::string why = run.Finish(); !why.empty()) return Failure{steps.size(), why};
    return std::nullopt;
}

// The shortest sequence found that still fails: steps after the failure go, then single steps and runs
// of steps are dropped while it keeps failing.
std::vector<Step> Shrink(const fs::path& file, unsigned seed, int datasets, std::vector<Step> steps,
                         Failure& failure) {
    // Steps after the failing one cannot affect the failure and are dropped first.
    steps.resize(std::min(steps.size(), failure.step + 1));
    // Chunk sizes halve down to 1. For example, 12 steps try removing 6, then 3, then single
    // steps.
    for (size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
        bool progress = true;
        while (progress) {
            progress = false;
            for (size_t at = 0; at + chunk <= steps.size();) {
                std::vector<Step> shorter = steps;
                shorter.erase(shorter.begin() + long(at), shorter.begin() + long(at + chunk));
                // Any failure counts, not only the original text. The shorter sequence is cut
                // after its own failing step. at does not advance, because the following steps
                // have shifted into place.
                if (auto f = Replay(file, seed, datasets, shorter)) {
                    shorter.resize(std::min(shorter.size(), f->step + 1));
                    steps = shorter;
                    failure = *f;
                    progress = true;
                } else {
                    at += chunk;
                }
            }
        }
    }
    return steps;
}

// Returns the fallback when the variable is unset or empty; text that is not a number parses as 0.
unsigned EnvNumber(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0 ? unsigned(std::strtoul(v, nullptr, 10)) : fallback;
}

} // namespace

TEST(Model, RandomCallSequencesAgreeWithTheModel) {
    const fs::path dir = fs::temp_directory_path() / ("tellary-model-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "t.dat";
    // By default seeds 1 to 300 run.
    const unsigned seeds = EnvNumber("TELLARY_MODEL_SEEDS", 300);
    // A nonzero value runs that seed alone.
    const unsigned only = EnvNumber("TELLARY_MODEL_SEED", 0);
    constexpr size_t kSteps = 40;
    for (unsigned seed = only ? only : 1; seed <= (only ? only : seeds); ++seed) {
        // The seed is multiplied so the step sequence does not repeat the random stream that Run
        // uses for the initial rows.
        std::mt19937 rng(std::mt19937::result_type{seed} * 7919u);
        // 1 to 3 datasets, depending on the seed.
        const int datasets = 1 + int(seed % 3);
        std::vector<Step> steps;
        for (size_t i = 0; i < kSteps; ++i)
            steps.push_back(RandomStep(rng, datasets));
        std::optional<Failure> failure = Replay(file, seed, datasets, steps);
        if (!failure) continue;
        steps = Shrink(file, seed, datasets, steps, *failure);
        std::ostringstream o;
        o << "seed " << seed << " (" << datasets
          << " datasets; D1 and D2 are clones of D0), shortest failing sequence:\n";
        for (size_t i = 0; i < steps.size(); ++i)
            o << "  " << i + 1 << ". " << Describe(steps[i]) << "\n";
        o << "then: " << failure->what;
        ADD_FAILURE() << o.str();
        // Stops at the first failing seed, so only one shrunk sequence is reported.
        break;
    }
    // The temporary folder is keyed by process id and removed once the seeds are done.
    fs::remove_all(dir);
}

} // namespace tally::test
