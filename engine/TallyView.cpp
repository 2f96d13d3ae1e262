// The record view: rebuilding it from the store through range and filter, the filter properties,
// preparing and evaluating conditions, key ranges and the filter search.
#include "TallyConst.h"
#include "TallyExp.h"
#include "TallyTbl.h"
#include "TallyValues.h"

#include <algorithm>

namespace tally {

namespace {
// Restores the dataset state on every way out of a temporary state.
struct StateGuard {
    TDataSetState& state;
    TDataSetState saved;
    StateGuard(TDataSetState& s, TDataSetState temp) : state(s), saved(s) { state = temp; }
    ~StateGuard() { state = saved; }
};

bool SameGroup(TTallyFieldType a, TTallyFieldType b) {
    if (a == b) return true;
    auto intGroup = [](TTallyFieldType t) {
        return t == vftInteger || t == vftAutoInc || t == vftDate || t == vftTime;
    };
    auto floatGroup = [](TTallyFieldType t) { return t == vftFloat || t == vftCurrency || t == vftDateTime; };
    return (intGroup(a) && intGroup(b)) || (floatGroup(a) && floatGroup(b));
}
} // namespace

TTallyDataset::TPreparedLiteral::~TPreparedLiteral() {
    if (Field && !Value.empty()) ReleaseValue(Value.data(), *Field);
}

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
    conditions_ = std::move(parsed);
    filterText_ = text;
    if (Active()) RebuildView(true);
}

void TTallyDataset::SetFiltered(bool v) {
    filtered_ = v;
    if (!Active()) return;
    RebuildView(true);
    if (!view_.empty() && pos_ != 0) MoveTo(0, false);
    bof_ = true;
    eof_ = view_.empty();
}

void TTallyDataset::PrepareFilter() {
    if (!store_) return;
    literals_.clear();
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
            c.Mask = std::make_unique<TTallyMask>(c.RightKind == tkString && !rightIsField ? c.Literal : c.RightText);
        }

        auto lit = std::make_unique<TPreparedLiteral>();
        if (c.LeftField >= 0 && c.Operator != opLike && c.Operator != opStarEqual && c.RightField < 0) {
            const TTallyField& lf = store_->Fields[static_cast<size_t>(c.LeftField)];
            lit->Value.assign(lf.Size, 0);
            lit->Field = &lf;
            ParseValue(lit->Value.data(), c.Literal, lf, fs_);
        }
        literals_.push_back(std::move(lit));
    }
}

bool TTallyDataset::EvaluateFilter(const TTallyRecord& rec) {
    std::string scratch;
    for (size_t i = 0; i < conditions_.size(); ++i) {
        const TTallyCField& c = conditions_[i];
        if (c.LeftField < 0) return false;
        const TTallyField& lf = store_->Fields[static_cast<size_t>(c.LeftField)];
        if (c.Operator == opLike) {
            if (!c.Mask || !c.Mask->Matches(ValueTextView(rec.Data, lf, fs_, scratch))) return false;
            continue;
        }
        if (c.Operator == opStarEqual) continue;
        const uint8_t* right;
        if (c.RightField >= 0) {
            const TTallyField& rf = store_->Fields[static_cast<size_t>(c.RightField)];
            if (!SameGroup(lf.FieldType, rf.FieldType)) Raise(msg::TypesNotEqual);
            right = rec.Data + rf.Offset;
        } else {
            right = literals_[i]->Value.data();
        }
        int r = CompareValues(rec.Data + lf.Offset, right, lf, filterCaseInsensitive_);
        bool pass;
        switch (c.Operator) {
        case opEqual: pass = r == 0; break;
        case opGreater: pass = r > 0; break;
        case opLess: pass = r < 0; break;
        case opGreaterEqual: pass = r >= 0; break;
        case opLessEqual: pass = r <= 0; break;
        case opNotEqual: pass = r != 0; break;
        default: pass = true; break;
        }
        if (!pass) return false;
    }
    return true;
}

// ---------------------------------------------------------------- rebuilding the view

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
    bof_ = pos_ <= 0;
    eof_ = view_.empty();
    Notify(TDataEvent::ViewChanged);
    if (AfterScroll) AfterScroll(*this);
}

void TTallyDataset::RebuildView(bool keepPosition) {
    if (!store_) return;
    const bool useFilter = filtered_ && !filterText_.empty();
    if (useFilter) PrepareFilter();
    const bool open = Active() && !opening_;
    const TTallyRecord* remembered = nullptr;
    if (open) {
        if (pos_ >= 0 && pos_ < static_cast<int>(view_.size())) remembered = view_[static_cast<size_t>(pos_)];
        if (BeforeScroll) BeforeScroll(*this);
    }
    view_.clear();
    view_.reserve(store_->Records.size());
    viewIndexValid_ = false;
    const bool useRange = rangeActive_ && keys_.size() == 4;
    const bool useHandler = filtered_ && static_cast<bool>(OnFilterRecord);
    try {
        StateGuard guard(state_, dsFilter);
        for (const TTallyRecord* rec : store_->Records) {
            if (rec->Status == rsDeleted || rec->Status == rsPurged) continue;
            if (useRange && !PassesRange(*rec)) continue;
            if (useFilter && !EvaluateFilter(*rec)) continue;
            if (useHandler) {
                filterRecord_ = rec;
                bool accept = true;
                OnFilterRecord(*this, accept);
                filterRecord_ = nullptr;
                if (!accept) continue;
            }
            view_.push_back(rec);
        }
    } catch (...) {
        filterRecord_ = nullptr;
        sorted_ = false;
        // The grid must learn of the shortened view even when the rebuild stops half-way.
        if (open) NotifyViewRebuilt(remembered, keepPosition);
        throw;
    }
    if (!keys_.empty() && !keys_[0].KeyFields.empty()) SortView();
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
    if (keys_.size() != 4 || store_->Fields.empty()) Raise(msg::ClosedDataset);
    SetKeyValues(2, startValues);
    SetKeyValues(3, endValues);
    rangeActive_ = true;
    if (Active()) RebuildView(false);
}

void TTallyDataset::CancelKeyRange() {
    if (!store_ || store_->Fields.empty()) Raise(msg::ClosedDataset);
    rangeActive_ = false;
    if (Active()) RebuildView(true);
}

// ---------------------------------------------------------------- filter search

bool TTallyDataset::FindByFilter(bool restart, bool forward) {
    CheckActive();
    if (BeforeScroll) BeforeScroll(*this);
    const int count = static_cast<int>(view_.size());
    int found = -1;
    if (filtered_) {
        int target = restart ? (forward ? 0 : count - 1) : (forward ? pos_ + 1 : pos_ - 1);
        if (count > 0 && target >= 0 && target < count) found = target;
    } else {
        const bool useFilter = !filterText_.empty();
        if (useFilter) PrepareFilter();
        int start = restart ? (forward ? 0 : count - 1) : (forward ? pos_ + 1 : pos_ - 1);
        StateGuard guard(state_, dsFilter);
        for (int i = start; i >= 0 && i < count; i += forward ? 1 : -1) {
            const TTallyRecord* rec = view_[static_cast<size_t>(i)];
            if (useFilter && !EvaluateFilter(*rec)) continue;
            if (OnFilterRecord) {
                filterRecord_ = rec;
                bool accept = true;
                OnFilterRecord(*this, accept);
                filterRecord_ = nullptr;
                if (!accept) continue;
            }
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    pos_ = found;
    bof_ = eof_ = false;
    Notify(TDataEvent::Scrolled, true);
    if (AfterScroll) AfterScroll(*this);
    return true;
}

} // namespace tally
