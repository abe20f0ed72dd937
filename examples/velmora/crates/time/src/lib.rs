//! Sample clocks: converting between wall time and sample counts.

/// Samples per second of an audio stream.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct SampleRate(pub u32);

impl SampleRate {
    /// The number of whole samples in `millis` milliseconds.
    pub fn samples_in_millis(self, millis: u64) -> u64 {
        u64::from(self.0) * millis / 1000
    }

    /// The time in milliseconds at which sample `index` starts.
    pub fn millis_at(self, index: u64) -> u64 {
        index * 1000 / u64::from(self.0)
    }
}

#[cfg(test)]
mod tests {
    use super::SampleRate;

    #[test]
    fn converts_both_ways() {
        let rate = SampleRate(48_000);
        assert_eq!(rate.samples_in_millis(250), 12_000);
        assert_eq!(rate.millis_at(12_000), 250);
    }
}
