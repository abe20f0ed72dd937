//! Signal processing on sample buffers.

/// Multiplies every sample by `gain`.
pub fn apply_gain(samples: &mut [f32], gain: f32) {
    for sample in samples {
        *sample *= gain;
    }
}

/// The largest absolute sample value.
pub fn peak(samples: &[f32]) -> f32 {
    samples
        .iter()
        .fold(0.0, |peak, sample| peak.max(sample.abs()))
}

#[cfg(test)]
mod tests {
    use super::{apply_gain, peak};
    use velmora_time::SampleRate;

    #[test]
    fn gain_scales_the_peak() {
        let frames = SampleRate(8_000).samples_in_millis(1) as usize;
        let mut samples = vec![0.5; frames];
        samples[3] = -1.0;
        apply_gain(&mut samples, 0.5);
        assert_eq!(peak(&samples), 0.5);
    }
}
