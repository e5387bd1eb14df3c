// Warnings for unrecognised arguments: each becomes a use of a local constant marked deprecated,
// with the parse message as its note, all at the unrecognised token, so the compiler's deprecation
// lint reports it there while the function is still instrumented.
#include "attr/args.h"
#include "platform/quote/quote.h"

namespace vi::attr {

void InstrumentArgs::warnings(Arena& a, TokenBuf& out) const {
  // `#[warn(deprecated)]` puts the lint back to warning level for its block, whatever the code
  // around the function allows; each entry has its own block, so the constants never clash.
  static const Template kWarning(
      R"(#[warn(deprecated)] {
           #[deprecated(since = "not actually deprecated", note = $0)]
           const VESPER_INSTRUMENT_WARNING: () = ();
           let _ = VESPER_INSTRUMENT_WARNING;
         })");
  size_t g = out.open_group(Delim::Brace);
  for (const ParseError& e : unrecognized_input) {
    for (const ErrorMsg& m : e.msgs) {
      std::string note = "found unrecognized input, " + m.text;
      kWarning.emit(out, m.start, {Piece(lit_str(a, note, m.start))});
    }
  }
  out.close_group(g);
}

}  // namespace vi::attr
