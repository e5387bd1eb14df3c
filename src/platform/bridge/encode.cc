// Encoding of the core's output stream (and, for tests and tools, of an input buffer). The output
// is planned first, so that its exact size is known when the shim's buffer is requested and the
// write itself cannot fail.

#include "platform/bridge/bridge.h"

namespace vi::bridge {

namespace {

// The identifier's name as the shim builds it: `Ident::new_raw` takes it without the prefix.
std::string_view ident_name(const Tok& t, bool& raw) {
  std::string_view s = t.text();
  raw = t.raw() || (s.size() > 2 && s[0] == 'r' && s[1] == '#');
  if (raw && s.size() > 2 && s[0] == 'r' && s[1] == '#') s.remove_prefix(2);
  return s;
}

// Whether an output token is exactly input token `in` (a group: its own spans, delimiter and size;
// its content is compared token by token through the runs below).
bool same_token(const Tok& out, const Tok& in) {
  if (out.kind != in.kind || out.bits != in.bits || out.span != in.span) return false;
  if (out.is_group()) return out.open == in.open && out.close == in.close && out.len == in.len;
  return out.len == in.len && (out.ptr == in.ptr || std::memcmp(out.ptr, in.ptr, out.len) == 0);
}

class Writer {
 public:
  explicit Writer(uint8_t* p) : p_(p) {}
  uint8_t* at() const { return p_; }
  void u8(uint8_t v) { *p_++ = v; }
  void u32(uint32_t v) {
    store_u32(p_, v);
    p_ += 4;
  }
  void bytes(std::string_view s) {
    if (!s.empty()) std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }

 private:
  uint8_t* p_;
};

}  // namespace

bool OutputPlan::is_reference(size_t i) const {
  const Tok& t = out_[i];
  size_t size = t.is_group() ? t.group_size() : 0;
  if (!run_ || run_[i] <= size) return false;
  // Without references, a group still goes by reference when an invisible group lies inside it: the
  // host only keeps the grouping of `$e:expr` (`2 * $e` with `$e = 1 + 2`) inside a stream it made.
  return use_references_ || invisible_[i + 1 + size] > invisible_[i];
}

// A group that is not itself a copy (its span or delimiter spans differ) but whose whole content
// is an input group's content, unchanged: the shim clones that input group and gives it the new
// span. Besides saving the rebuild, this keeps the content in the host's own stream, the only place
// where the invisible groups of `$e:expr` fragments keep their grouping.
bool OutputPlan::is_respan(size_t i, uint32_t& source) const {
  const Tok& t = out_[i];
  if (!run_ || !t.is_group() || t.group_size() == 0 || run_[i + 1] < t.group_size()) return false;
  uint32_t first = out_[i + 1].origin;
  const Tok* g = first == 0 ? nullptr : in_->token(first - 1);
  if (!g || !g->is_group() || g->group_size() != t.group_size() || g->bits != t.bits) return false;
  if (!use_references_ && invisible_[i + 1 + t.group_size()] == invisible_[i]) return false;
  source = first - 1;
  return true;
}

bool OutputPlan::plan(Arena& arena, std::span<const Tok> out, const Input& in, bool use_references,
                      std::string_view& error, std::span<const uint32_t> grouped) {
  out_ = out;
  in_ = &in;
  use_references_ = use_references;
  size_t n = out.size();
  if (n > 0) {
    // run[i]: how many tokens from i on are unchanged copies of consecutive input tokens. A tree
    // is a reference when the run covers all of it.
    uint32_t* run = arena.array<uint32_t>(n);
    for (size_t i = n; i-- > 0;) {
      const Tok& t = out[i];
      const Tok* src = t.origin == kNoOrigin ? nullptr : in.token(t.origin);
      if (!src || !same_token(t, *src)) {
        run[i] = 0;
        continue;
      }
      bool next = i + 1 < n && run[i + 1] > 0 && out[i + 1].origin == t.origin + 1;
      run[i] = next ? run[i + 1] + 1 : 1;
    }
    run_ = run;
  } else {
    run_ = nullptr;
  }
  if (!use_references) {
    // invisible[i]: the number of invisible groups before token i.
    uint32_t* invisible = arena.array<uint32_t>(n + 1);
    invisible[0] = 0;
    for (size_t i = 0; i < n; ++i) invisible[i + 1] = invisible[i] + out[i].is_group(Delim::None);
    invisible_ = invisible;
  }

  // grouped_input[k]: input token k is an invisible group to write in parentheses when reached.
  size_t n_input = in.args.size() + in.item.size();
  bool* grouped_input = nullptr;
  if (!grouped.empty()) {
    grouped_input = arena.array<bool>(n_input);
    std::fill_n(grouped_input, n_input, false);
    for (uint32_t k : grouped)
      if (k < n_input) grouped_input[k] = true;
  }

  // Sizes, the record of every tree the writer visits, and a check that every tree lies inside its
  // parent (the writer relies on it).
  record_ = arena.array<Record>(n);
  ArenaVec<size_t> ends(arena);
  size_t depth = 0, size = kOutputHeaderSize;
  for (size_t i = 0; i < n;) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const Tok& t = out[i];
    size_t end = i + 1 + (t.is_group() ? size_t(t.group_size()) : 0);
    if (end > (ends.empty() ? n : ends.back()) || (t.is_group() && t.bits > uint8_t(Delim::None))) {
      error = "internal error: malformed output token stream";
      return false;
    }
    uint32_t source;
    // Every tree the loop reaches is rebuilt by the host, which flattens an invisible group there,
    // even one sent by reference.
    if (grouped_input && t.is_group(Delim::None) && t.origin < n_input && grouped_input[t.origin]) {
      record_[i] = Record::Parenthesized;
      size += kGroupOutputSize;
      if (end > i + 1) {
        ends.push_back(end);
        if (ends.size() > depth) depth = ends.size();
      }
      ++i;
      continue;
    }
    if (is_reference(i)) {
      record_[i] = Record::Reference;
      size += kReferenceOutputSize;
      i = end;
      continue;
    }
    if (is_respan(i, source)) {
      record_[i] = Record::Respan;
      size += kRespanOutputSize;
      i = end;
      continue;
    }
    record_[i] = Record::Full;
    switch (t.kind) {
      case TokKind::Group:
        size += kGroupOutputSize;
        if (end > i + 1) {
          ends.push_back(end);
          if (ends.size() > depth) depth = ends.size();
        }
        break;
      case TokKind::Ident: {
        bool raw;
        size += kIdentOutputSize + ident_name(t, raw).size();
        break;
      }
      case TokKind::Punct:
        size += kPunctOutputSize;
        break;
      case TokKind::Literal:
        size += kLiteralOutputSize + t.len;
        break;
    }
    ++i;
  }
  stack_ = arena.array<size_t>(2 * depth);
  size_ = size;
  return true;
}

void OutputPlan::write(uint8_t* dst) const noexcept {
  Writer w(dst);
  w.bytes({kOutputMagic, 4});
  w.u32(kVersion);
  w.u32(kOk);
  // Open groups, as pairs in `stack_`: the index one past the group's tokens, and the offset of its
  // content length field, patched when the group closes.
  size_t depth = 0, n = out_.size();
  auto close_until = [&](size_t i) {
    while (depth > 0 && stack_[2 * depth - 2] == i) {
      size_t field = stack_[2 * depth - 1];
      store_u32(dst + field, uint32_t(size_t(w.at() - dst) - field - 4));
      --depth;
    }
  };
  for (size_t i = 0; i < n;) {
    close_until(i);
    const Tok& t = out_[i];
    if (record_[i] == Record::Reference) {
      w.u8(kTagReference);
      w.u32(t.origin);
      i = tree_end(out_, i);
      continue;
    }
    if (record_[i] == Record::Respan) {
      w.u8(kTagRespan);
      w.u32(out_[i + 1].origin - 1);  // the input group whose content this group holds
      w.u32(t.span);
      i = tree_end(out_, i);
      continue;
    }
    switch (t.kind) {
      case TokKind::Group:
        w.u8(kTagGroup);
        w.u8(record_[i] == Record::Parenthesized ? uint8_t(Delim::Paren) : t.bits);
        w.u32(t.span);
        if (t.group_size() > 0) {
          stack_[2 * depth] = i + 1 + t.group_size();
          stack_[2 * depth + 1] = size_t(w.at() - dst);
          ++depth;
        }
        w.u32(0);
        break;
      case TokKind::Ident: {
        bool raw;
        std::string_view name = ident_name(t, raw);
        w.u8(kTagIdent);
        w.u8(raw ? kRaw : 0);
        w.u32(t.span);
        w.u32(uint32_t(name.size()));
        w.bytes(name);
        break;
      }
      case TokKind::Punct:
        w.u8(kTagPunct);
        w.u8(t.joint() ? kJoint : 0);
        w.u8(uint8_t(t.punct()));
        w.u32(t.span);
        break;
      case TokKind::Literal:
        w.u8(kTagLiteral);
        w.u32(t.span);
        w.u32(t.len);
        w.bytes(t.text());
        break;
    }
    ++i;
  }
  close_until(n);
}

size_t error_output_size(std::string_view message) { return kMessageLenAt + 4 + message.size(); }

void write_error_output(uint8_t* dst, std::string_view message) noexcept {
  Writer w(dst);
  w.bytes({kOutputMagic, 4});
  w.u32(kVersion);
  w.u32(kInternalError);
  w.u32(uint32_t(message.size()));
  w.bytes(message);
}

ArenaVec<uint8_t> encode_input(std::span<const Tok> args, std::span<const Tok> item, uint32_t flags,
                               Arena& a) {
  ArenaVec<uint8_t> out(a);
  auto put_u32 = [&](uint32_t v) {
    uint8_t b[4];
    store_u32(b, v);
    out.insert(out.end(), b, b + 4);
  };
  auto put_text = [&](std::string_view s) {
    put_u32(uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  };
  auto stream = [&](std::span<const Tok> ts) {
    size_t start = out.size();
    // Open groups: (index one past the group's tokens, offset of its length field).
    std::vector<std::pair<size_t, size_t>> open;
    auto close_until = [&](size_t i) {
      while (!open.empty() && open.back().first == i) {
        size_t field = open.back().second;
        store_u32(out.data() + field, uint32_t(out.size() - field - 4));
        open.pop_back();
      }
    };
    for (size_t i = 0; i < ts.size(); ++i) {
      close_until(i);
      const Tok& t = ts[i];
      out.push_back(uint8_t(t.kind));  // the tags are the kinds (bridge.h)
      switch (t.kind) {
        case TokKind::Group:
          out.push_back(t.bits);
          open.emplace_back(i + 1 + t.group_size(), out.size());
          put_u32(0);
          break;
        case TokKind::Ident:
          out.push_back(t.raw() ? kRaw : 0);
          put_text(t.text());
          break;
        case TokKind::Punct:
          out.push_back(t.joint() ? kJoint : 0);
          out.push_back(uint8_t(t.punct()));
          break;
        case TokKind::Literal:
          put_text(t.text());
          break;
      }
    }
    close_until(ts.size());
    return uint32_t(out.size() - start);
  };
  out.insert(out.end(), kInputMagic, kInputMagic + 4);
  put_u32(kVersion);
  put_u32(flags);
  put_u32(0);
  put_u32(0);
  static_assert(kItemLenAt + 4 == kInputHeaderSize);
  uint32_t n_args = stream(args);
  uint32_t n_item = stream(item);
  store_u32(out.data() + kArgsLenAt, n_args);
  store_u32(out.data() + kItemLenAt, n_item);
  return out;
}

}  // namespace vi::bridge
