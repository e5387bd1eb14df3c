// The crate's exported macros, called from another crate.
#[macro_use]
extern crate vesper_diff_macros2015;

constant!(
    /// A constant of this crate.
    fn here() -> &'static str = "here"
);
wrapped!(nine, 9);

#[test]
fn from_another_crate() {
    assert_eq!(here(), "here");
    assert_eq!(nine(), vesper_diff_macros2015::Wrapper(9));
    assert_eq!(vesper_diff_macros2015::limit(), 16);
}
