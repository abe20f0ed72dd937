//! Video frame timing.

/// Frames per second as a fraction, such as 30000/1001.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct FrameRate {
    pub numerator: u32,
    pub denominator: u32,
}

impl FrameRate {
    /// The frame shown at `millis` milliseconds.
    pub fn frame_at(self, millis: u64) -> u64 {
        millis * u64::from(self.numerator) / (1000 * u64::from(self.denominator))
    }
}

#[cfg(test)]
mod tests {
    use super::FrameRate;

    #[test]
    fn finds_the_frame_on_screen() {
        let rate = FrameRate {
            numerator: 25,
            denominator: 1,
        };
        assert_eq!(rate.frame_at(0), 0);
        assert_eq!(rate.frame_at(1_000), 25);
        assert_eq!(rate.frame_at(1_039), 25);
    }
}
