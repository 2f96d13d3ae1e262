// The record view: rebuilding it from the store through range and filter, the filter properties,
// preparing and evaluating conditions, key ranges and the filter search.
#include "engine/TallyConst.h"
#include "engine/TallyExp.h"
#include "engine/TallyFilterPlan.h"
#include "engine/TallyNames.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tally {

namespace {
// A descriptor that only names a type, for releasing a prepared literal: the table's own descriptor
// can go before the literal does (the store is released or reloaded while the filter stays).
const TTallyField& TypeOnly(TTallyFieldType type) {
    static const std::vector<TTallyField> byType = [] {
        std::vector<TTallyField> v(vftGraphic + 1);
        for (size_t t = 0; t < v.size(); ++t)
            v[t].FieldType = static_cast<TTallyFieldType>(t);
        return v;
    }();
    return byType[type <= vftGraphic ? type : vftUnknown];
}
} // namespace

// ---------------------------------------------------------------- filter properties

void TTallyDataset::SetFilter(const std::string& text) {
    TTallyConditions parsed;
    if (!text.empty()) {
        TTallyParser parser;
        try {
            parser.Tokenize(text, fs_.DecimalSeparator);
            parser.ParseConditions(parsed, 0);
        } catch (const ETallyError& e) {
            // The previous conditions and text stay in force, so the dataset remains usable.
            Raise(e.what());
        }
    }
    literals_.clear();
    literalValues_.Clear();
    conditions_ = std::move(parsed);
    filterText_ = text;
    if (Active()) RebuildView(true);
}

void TTallyDataset::SetFiltered(bool v) {
    filtered_ = v;
    if (!Active()) return;
    RebuildView(true);
    if (!view_.empty() && pos_ != 0) MoveTo(0, true, false, false);
}

void TTallyDataset::PrepareFilter() {
    if (!store_) return;
    literals_.clear();
    literalValues_.Clear();
    literals_.reserve(conditions_.size());
    for (auto& c : conditions_) {
        c.LeftField = -1;
        c.RightField = -1;
        if (c.LeftKind == tkIdentifier || c.LeftKind == tkString) {
            c.LeftField = store_->FindField(c.LeftName);
            if (c.LeftField < 0) Raise(Fmt(msg::FilterFieldNotFound, c.LeftName));
        }
        bool rightIsField = false;
        if (c.RightKind == tkIdentifier || c.RightKind == tkString) {
            int rf = store_->FindField(c.RightText);
            if (rf >= 0) {
                rightIsField = true;
            } else if (c.RightKind == tkIdentifier) {
                Raise(Fmt(msg::FilterFieldNotFound, c.RightText));
            } else {
                c.Literal = c.RightText;
            }
        } else if (c.RightKind == tkNumber) {
            c.Literal = c.RightText;
        } else if (c.RightKind == tkTrue) {
            c.Literal = "TRUE";
        }
        // The right field applies when no literal was ever given (a literal set by an earlier
        // preparation keeps a later-appearing field from taking over).
        if (rightIsField && c.Literal.empty() && !c.RightText.empty())
            c.RightField = store_->FindField(c.RightText);

        c.Mask.reset();
        if (c.Operator == opLike) {
            // A LIKE against anything but a plain quoted text matches the operand's own text.
            c.Mask = std::make_unique<TTallyMask>(c.RightKind == tkString && !rightIsField ? c.Literal
                                                                                           : c.RightText);
        }

        auto lit = std::make_unique<TPreparedLiteral>();
        if (c.LeftField >= 0 && c.Operator != opLike && c.Operator != opStarEqual && c.RightField < 0) {
            const TTallyField& lf = store_->Fields()[static_cast<size_t>(c.LeftField)];
            lit->Value.assign(lf.Size, 0);
            lit->Field = &TypeOnly(lf.FieldType);
            ParseValue(lit->Value.data(), c.Literal, lf, fs_, literalValues_);
        }
        literals_.push_back(std::move(lit));
    }
}

namespace {
// The prepared literal values by condition (null where a condition has none).
template <class Literals> std::vector<const uint8_t*> LiteralValues(const Literals& literals) {
    std::vector<const uint8_t*> out;
    out.reserve(literals.size());
    for (const auto& l : literals)
        out.push_back(l->Value.empty() ? nullptr : l->Value.data());
    return out;
}
} // namespace

bool TTallyDataset::EvaluateFilter(const TTallyRecord& rec) {
    FilterPlan plan(*this, *store_, conditions_, LiteralValues(literals_));
    return plan.Passes(rec);
}

// ---------------------------------------------------------------- rebuilding the view

void TTallyDataset::SetLoadRange(const std::string& names, const std::string& startValues,
                                 const std::string& endValues) {
    loadKeys_.Range = true;
    loadKeys_.RangeNames = names;
    loadKeys_.RangeStart = startValues;
    loadKeys_.RangeEnd = endValues;
}

void TTallyDataset::SetLoadFind(const std::string& names, const std::string& values) {
    loadKeys_.Find = true;
    loadKeys_.FindNames = names;
    loadKeys_.FindValues = values;
}

namespace {
// A key of a load query, compared as a key slot compares it: the key fields' descriptors (copies, so
// that the store's stay as the open leaves them) and a key record with its values.
struct TLoadKey {
    std::vector<TTallyField> Fields;
    std::vector<size_t> Index; // each field's place in the store
    std::vector<const TTallyField*> KeyFields;
    std::vector<uint8_t> Record;
    int Count = 0;
};

// The key fields of `names` as PrepareKey takes them; false where it would refuse them (an unknown
// field, a BLOB kind).
bool LoadKeyFields(const TTallyCursor& store, const std::string& names, TLoadKey& key) {
    bool ok = true;
    ForEachName(names, [&](std::string_view n) {
        const int i = store.FindField(n);
        if (i < 0 || IsBlobKind(store.Fields()[static_cast<size_t>(i)].FieldType)) {
            ok = false;
            return;
        }
        key.Index.push_back(static_cast<size_t>(i));
        key.Fields.push_back(store.Fields()[static_cast<size_t>(i)]);
        // The open's fields are left-justified, and a key slot compares left-justified fields by code.
        key.Fields.back().CompareByLength = 0;
    });
    if (!ok || key.Fields.empty()) return false;
    for (const TTallyField& f : key.Fields)
        key.KeyFields.push_back(&f);
    return true;
}

// The key with its values, as SetKeyValues fills a slot.
void LoadKeyValues(const TTallyCursor& store, const std::string& values, const TFormatSettings& fs,
                   TTallyArena& arena, TLoadKey& key) {
    key.Record.assign(store.RecordSize(), 0);
    key.Count = std::min(static_cast<int>(key.KeyFields.size()),
                         ParseKeyValues(key.Record.data(), key.KeyFields, values, fs, arena));
}

} // namespace

void TTallyDataset::SetViewLoadQuery(TTallyCursor& store) {
    store.LoadQuery = nullptr;
    store.LoadQueryFields = nullptr;
    store.LoadQueryTests = nullptr;
    const bool useFilter = filtered_ && !filterText_.empty();
    if (!loadViewOnly_ || OnFilterRecord || (!useFilter && !loadKeys_.Range && !loadKeys_.Find)) return;
    // The query is prepared once the fields are read, before the first record.
    struct TQuery {
        bool Prepared = false;
        bool KeepAll = false;
        std::optional<FilterPlan> Plan;
        std::optional<TLoadKey> Low, High, Find;
        TTallyArena Values; // heap values of the keys
    };
    auto query = std::make_shared<TQuery>();
    auto prepare = [this, query, useFilter] {
        query->Prepared = true;
        TQuery& q = *query;
        try {
            if (useFilter) {
                PrepareFilter();
                q.Plan.emplace(*this, *store_, conditions_, LiteralValues(literals_));
                q.KeepAll = q.Plan->MayRaise();
            }
        } catch (const ETallyError&) {
            // The open's own rebuild prepares the filter again and raises there, as it always did.
            q.KeepAll = true;
        }
        const TTallyCursor& st = *store_;
        if (!q.KeepAll && loadKeys_.Range) {
            // Both ends of a range take the same fields, each with its own values.
            TLoadKey low, high;
            q.KeepAll = !LoadKeyFields(st, loadKeys_.RangeNames, low) ||
                        !LoadKeyFields(st, loadKeys_.RangeNames, high);
            if (!q.KeepAll) {
                LoadKeyValues(st, loadKeys_.RangeStart, fs_, q.Values, low);
                LoadKeyValues(st, loadKeys_.RangeEnd, fs_, q.Values, high);
                q.Low.emplace(std::move(low));
                q.High.emplace(std::move(high));
            }
        }
        if (!q.KeepAll && loadKeys_.Find) {
            TLoadKey find;
            q.KeepAll = !LoadKeyFields(st, loadKeys_.FindNames, find);
            if (!q.KeepAll) {
                LoadKeyValues(st, loadKeys_.FindValues, fs_, q.Values, find);
                q.Find.emplace(std::move(find));
            }
        }
        if (q.KeepAll) {
            q.Plan.reset();
            q.Low.reset();
            q.High.reset();
            q.Find.reset();
        }
    };
    store.LoadQueryFields = [this, query, prepare] {
        prepare();
        std::vector<bool> reads(store_->Fields().size(), false);
        if (query->KeepAll) return reads;
        if (query->Plan)
            for (const TTallyCField& c : conditions_) {
                if (c.LeftField >= 0) reads[static_cast<size_t>(c.LeftField)] = true;
                if (c.RightField >= 0) reads[static_cast<size_t>(c.RightField)] = true;
            }
        for (const std::optional<TLoadKey>* key : {&query->Low, &query->Find})
            if (*key)
                for (size_t i : (*key)->Index)
                    reads[i] = true;
        return reads;
    };
    store.LoadQueryTests = [query] {
        std::vector<TTallyCursor::TTextTest> tests;
        if (query->Plan) tests = query->Plan->TextTests();
        // A range's first key field bounds every record in it: on a short string, compared by code (as
        // unsigned bytes, a shorter text first), that is a test of its text.
        if (const TQuery& q = *query; q.Low && q.Low->Fields.front().FieldType == vftShortString) {
            const TTallyField& f = q.Low->Fields.front();
            auto bound = [&f](const TLoadKey& key) -> std::optional<std::string> {
                if (key.Count < 1) return std::nullopt;
                const char* text = reinterpret_cast<const char*>(key.Record.data() + f.Offset);
                return std::string(text, strnlen(text, f.Size));
            };
            const std::optional<std::string> low = bound(*q.Low), high = bound(*q.High);
            if (low || high) {
                TTallyCursor::TTextTest test;
                test.Field = q.Low->Index.front();
                test.Accepts = [low, high](std::string_view text) {
                    return (!low || text.compare(*low) >= 0) && (!high || text.compare(*high) <= 0);
                };
                tests.push_back(std::move(test));
            }
        }
        // An exact find compares texts as the filter's = does.
        TTallyCursor::TTextTest equal;
        if (const std::optional<TLoadKey>& find = query->Find)
            for (size_t i = 0; i < static_cast<size_t>(find->Count); ++i) {
                const TTallyField& f = find->Fields[i];
                if (EqualityTest(f, find->Index[i], find->Record.data() + f.Offset, equal))
                    tests.push_back(std::move(equal));
            }
        return tests;
    };
    store.LoadQuery = [query, prepare](const TTallyRecord& rec) {
        TQuery& q = *query;
        if (!q.Prepared) prepare();
        if (q.KeepAll) return true;
        if (q.Plan && !q.Plan->Passes(rec)) return false;
        if (q.Low && (CompareKeys(rec.Data, q.Low->Record.data(), q.Low->KeyFields, q.Low->Count) < 0 ||
                      CompareKeys(rec.Data, q.High->Record.data(), q.High->KeyFields, q.High->Count) > 0))
            return false;
        return !q.Find || CompareKeys(q.Find->Record.data(), rec.Data, q.Find->KeyFields, q.Find->Count) == 0;
    };
}

bool TTallyDataset::AcceptedByHandler(const TTallyRecord* rec) {
    filterRecord_ = rec;
    bool accept = true;
    OnFilterRecord(*this, accept);
    filterRecord_ = nullptr;
    return accept;
}

bool TTallyDataset::PassesRange(const TTallyRecord& rec) const {
    const TKeySlot& lo = keys_[2];
    const TKeySlot& hi = keys_[3];
    if (CompareKeys(rec.Data, lo.Record.data(), lo.KeyFields, lo.CountInUse) < 0) return false;
    if (CompareKeys(rec.Data, hi.Record.data(), hi.KeyFields, hi.CountInUse) > 0) return false;
    return true;
}

void TTallyDataset::NotifyViewRebuilt(const TTallyRecord* remembered, bool keepPosition) {
    viewIndexValid_ = false;
    pos_ = -1;
    if (keepPosition && remembered && !view_.empty()) {
        auto it = std::find(view_.begin(), view_.end(), remembered);
        if (it != view_.end()) pos_ = static_cast<int>(it - view_.begin());
    }
    // Resynchronising makes the first record current when the old one is gone.
    if (pos_ < 0 && !view_.empty()) pos_ = 0;
    ArriveAt(pos_, pos_ <= 0, view_.empty(), false, TDataEvent::ViewChanged);
}

bool TTallyDataset::NarrowsLastFilter(const TViewInputs& last, const TViewInputs& now) const {
    TViewInputs same = last;
    same.FilterText = now.FilterText;
    if (!(same == now) || last.FilterText == now.FilterText) return false;
    TTallyConditions before;
    try {
        TTallyParser parser;
        parser.Tokenize(last.FilterText, fs_.DecimalSeparator);
        parser.ParseConditions(before, 0);
    } catch (const ETallyError&) {
        return false;
    }
    return Narrows(conditions_, before);
}

TTallyDataset::TViewInputs TTallyDataset::CurrentViewInputs(bool useFilter) const {
    TViewInputs in;
    in.Store = store_.get();
    in.StoreChanges = store_->Changes();
    in.Gen = inputsGen_;
    in.UseFilter = useFilter;
    if (useFilter) {
        in.FilterText = filterText_;
        in.FilterCaseInsensitive = filterCaseInsensitive_;
    }
    in.Range = rangeActive_ && keys_.size() == 4;
    if (in.Range) {
        in.RangeStart = keys_[2].Record;
        in.RangeEnd = keys_[3].Record;
        in.StartFields = keys_[2].KeyFields;
        in.EndFields = keys_[3].KeyFields;
        in.StartCount = keys_[2].CountInUse;
        in.EndCount = keys_[3].CountInUse;
    }
    if (!keys_.empty()) in.IndexFields = keys_[0].KeyFields;
    in.SortOptions = sortOptions_;
    in.MasterEmpty = masterEmpty_ && MasterLinkActive();
    for (const TTallyField& f : store_->Fields())
        in.CompareByLength.push_back(f.CompareByLength);
    return in;
}

void TRecordView::Room(size_t n) {
    if (own_.capacity() < n) {
        std::vector<const TTallyRecord*>().swap(own_);
        own_.reserve(n);
        // A sort reads this array in random order: huge pages keep that from missing the TLB each time.
        AdviseHugePages(own_.data(), own_.capacity() * sizeof(own_[0]));
    }
}

void TRecordView::CopyBorrowed() {
    Room(size());
    own_.assign(begin(), end());
    borrowed_ = nullptr;
    count_ = 0;
}

std::vector<const TTallyRecord*>& TRecordView::Overwrite(size_t n) {
    borrowed_ = nullptr;
    count_ = 0;
    Room(n);
    own_.resize(n);
    return own_;
}

void TTallyDataset::RebuildView(bool keepPosition) {
    if (!store_) return;
    CheckBrowseMode();
    RebuildViewAsIs(keepPosition);
}

void TTallyDataset::RebuildViewAsIs(bool keepPosition) {
    if (!store_) return;
    const bool useFilter = filtered_ && !filterText_.empty();
    const bool open = Active() && !opening_;
    const bool useHandler = filtered_ && static_cast<bool>(OnFilterRecord);
    TViewInputs inputs = CurrentViewInputs(useFilter);
    if (open && !useHandler && builtFrom_ && *builtFrom_ == inputs) {
        const TTallyRecord* remembered =
            pos_ >= 0 && pos_ < static_cast<int>(view_.size()) ? view_[static_cast<size_t>(pos_)] : nullptr;
        if (BeforeScroll) BeforeScroll(*this);
        NotifyViewRebuilt(remembered, keepPosition);
        return;
    }
    const TTallyRecord* remembered = nullptr;
    bool told = false; // BeforeScroll was called
    if (open && !useHandler && builtFrom_ && !keys_.empty() && !keys_[0].KeyFields.empty()) {
        // Only the order changed (another key, the other direction): the view keeps its records, and a
        // kept order of a set holding them orders them without a pass over the store.
        TViewInputs same = *builtFrom_;
        same.IndexFields = inputs.IndexFields;
        same.SortOptions = inputs.SortOptions;
        if (same == inputs) {
            if (pos_ >= 0 && pos_ < static_cast<int>(view_.size()))
                remembered = view_[static_cast<size_t>(pos_)];
            if (BeforeScroll) BeforeScroll(*this);
            told = true;
            // An unsorted view is in store order, as a sort needs it: no pass over the store either.
            bool done = SortFromKnownOrder();
            if (!done && builtFrom_->IndexFields.empty()) {
                SortViewAfresh();
                done = true;
            }
            if (done) {
                builtFrom_ = std::move(inputs);
                pos_ = -1;
                NotifyViewRebuilt(remembered, keepPosition);
                return;
            }
        }
    }
    const bool narrow = open && !useHandler && useFilter && builtFrom_ && builtFrom_->UseFilter &&
                        NarrowsLastFilter(*builtFrom_, inputs);
    builtFrom_.reset();
    if (useFilter) PrepareFilter();
    if (open && !told) {
        if (pos_ >= 0 && pos_ < static_cast<int>(view_.size())) remembered = view_[static_cast<size_t>(pos_)];
        if (BeforeScroll) BeforeScroll(*this);
    }
    if (narrow) {
        // Every record the new filter keeps is in the view already, in the order the view needs: only
        // the view is filtered. A plan that could raise goes the long way, so that it raises at the same
        // record as a full rebuild would.
        bool done = false;
        {
            TStateScope filtering(*this, dsFilter);
            FilterPlan plan(*this, *store_, conditions_, LiteralValues(literals_));
            if (!plan.MayRaise()) {
                std::vector<const TTallyRecord*>& view = view_.Own();
                size_t kept = 0;
                for (size_t i = 0; i < view.size(); ++i) {
                    PrefetchViewRecord(static_cast<int>(i) + kViewAhead);
                    if (plan.Passes(*view[i])) view[kept++] = view[i];
                }
                view.resize(kept);
                done = true;
            }
        }
        if (done) {
            builtFrom_ = std::move(inputs);
            viewIndexValid_ = false;
            pos_ = -1;
            NotifyViewRebuilt(remembered, keepPosition);
            return;
        }
    }
    view_.clear();
    viewIndexValid_ = false;
    const bool useRange = rangeActive_ && keys_.size() == 4;
    const bool noMaster = masterEmpty_ && MasterLinkActive(); // a detail without a master record is empty
    const bool sorted = !keys_.empty() && !keys_[0].KeyFields.empty();
    if (!useFilter && !useHandler && !useRange && !noMaster && !sorted && !store_->HasDeleted()) {
        // The view is the store's list as it stands: no copy, no pass over the records.
        view_.Borrow(store_->Records());
        builtFrom_ = std::move(inputs);
        pos_ = -1;
        if (open) NotifyViewRebuilt(remembered, keepPosition);
        return;
    }
    std::vector<const TTallyRecord*>& view = view_.Own();
    if (view.capacity() < store_->Records().size()) {
        std::vector<const TTallyRecord*>().swap(view);
        view.reserve(store_->Records().size());
        // A sort reads this array in random order: huge pages keep that from missing the TLB each time.
        AdviseHugePages(view.data(), view.capacity() * sizeof(view[0]));
    }
    try {
        TStateScope filtering(*this, dsFilter);
        std::optional<FilterPlan> plan;
        if (useFilter) plan.emplace(*this, *store_, conditions_, LiteralValues(literals_));
        const std::vector<TTallyRecord*>& records = store_->Records();
        const size_t count = records.size();
        for (size_t i = 0; i < count; ++i) {
            const TTallyRecord* rec = records[i];
            // Records are far apart in memory: ask for the entries some steps ahead, and for the values of
            // those whose entries should have arrived by now, while testing this one.
            if (i + 8 < count) __builtin_prefetch(records[i + 8]);
            if (rec->Status == rsDeleted || rec->Status == rsPurged) continue;
            if (noMaster) break;
            if (useRange && !PassesRange(*rec)) continue;
            if (plan && !plan->Passes(*rec)) continue;
            if (useHandler && !AcceptedByHandler(rec)) continue;
            view.push_back(rec);
        }
    } catch (...) {
        sorted_ = false;
        // The grid must learn of the shortened view even when the rebuild stops half-way.
        if (open) NotifyViewRebuilt(remembered, keepPosition);
        throw;
    }
    if (sorted) SortView();
    if (!useHandler) builtFrom_ = std::move(inputs);
    pos_ = -1;
    if (open) NotifyViewRebuilt(remembered, keepPosition);
}

// ---------------------------------------------------------------- key ranges

void TTallyDataset::SetRangeFieldNames(const std::string& names) {
    rangeFieldNames_ = names;
    if (Active()) {
        PrepareKey(2, nullptr);
        PrepareKey(3, nullptr);
    }
}

void TTallyDataset::SetKeyRange(const std::string& startValues, const std::string& endValues) {
    if (!store_) return;
    if (keys_.size() != 4 || store_->Fields().empty()) Raise(msg::ClosedDataset);
    SetKeyValues(2, startValues);
    SetKeyValues(3, endValues);
    rangeActive_ = true;
    masterRange_ = false; // the caller's range now, not the master's
    if (Active()) RebuildView(false);
}

void TTallyDataset::CancelKeyRange() {
    if (!store_ || store_->Fields().empty()) Raise(msg::ClosedDataset);
    rangeActive_ = false;
    masterRange_ = false;
    if (Active()) RebuildView(true);
}

// ---------------------------------------------------------------- filter search

bool TTallyDataset::FindByFilter(bool restart, bool forward) {
    CheckActive();
    CheckBrowseMode();
    if (BeforeScroll) BeforeScroll(*this);
    const int count = static_cast<int>(view_.size());
    if (filtered_) {
        // A plain First, Next, Last or Prior, with their beginning and end marks.
        const int target = restart ? (forward ? 0 : count - 1) : (forward ? pos_ + 1 : pos_ - 1);
        if (count == 0) {
            bof_ = eof_ = true;
            return false;
        }
        if (target < 0 || target >= count) {
            (forward ? eof_ : bof_) = true;
            return false;
        }
        ArriveAt(target, restart && forward, restart && !forward, true);
        return true;
    }
    int found = -1;
    {
        // The filtering state ends before the arrival, so the handlers see the dataset browsing.
        const bool useFilter = !filterText_.empty();
        if (useFilter) PrepareFilter();
        const int start = restart ? (forward ? 0 : count - 1) : (forward ? pos_ + 1 : pos_ - 1);
        TStateScope filtering(*this, dsFilter);
        std::optional<FilterPlan> plan;
        if (useFilter) plan.emplace(*this, *store_, conditions_, LiteralValues(literals_));
        for (int i = start; i >= 0 && i < count; i += forward ? 1 : -1) {
            PrefetchViewRecord(forward ? i + kViewAhead : i - kViewAhead);
            const TTallyRecord* rec = view_[static_cast<size_t>(i)];
            if (plan && !plan->Passes(*rec)) continue;
            if (OnFilterRecord && !AcceptedByHandler(rec)) continue;
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    ArriveAt(found, false, false, true);
    return true;
}

} // namespace tally
