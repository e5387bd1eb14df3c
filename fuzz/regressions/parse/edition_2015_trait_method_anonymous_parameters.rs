trait T {
    fn f(&u8, String) -> u8 { 3 }
}
  