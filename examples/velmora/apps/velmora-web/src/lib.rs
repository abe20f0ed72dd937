//! The browser front end.

/// The commands of the browser front end's toolbar, in toolbar order.
pub const COMMANDS: &[&str] = &["open", "play", "stop", "export"];

/// Whether the browser front end offers `command`.
pub fn offers(command: &str) -> bool {
    COMMANDS.contains(&command)
}

#[cfg(test)]
mod tests {
    use super::offers;

    #[test]
    fn offers_playback_but_not_recording() {
        assert!(offers("play"));
        assert!(!offers("record"));
    }
}
