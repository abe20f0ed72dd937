//! Audio input and output buffers.

/// An interleaved stereo buffer.
#[derive(Clone, Debug, Default, PartialEq)]
pub struct StereoBuffer {
    samples: Vec<f32>,
}

impl StereoBuffer {
    /// A buffer of `frames` silent frames.
    pub fn silence(frames: usize) -> Self {
        StereoBuffer {
            samples: vec![0.0; frames * 2],
        }
    }

    pub fn frames(&self) -> usize {
        self.samples.len() / 2
    }

    pub fn samples(&self) -> &[f32] {
        &self.samples
    }

    pub fn samples_mut(&mut self) -> &mut [f32] {
        &mut self.samples
    }
}

#[cfg(test)]
mod tests {
    use super::StereoBuffer;

    #[test]
    fn silence_has_two_samples_per_frame() {
        let buffer = StereoBuffer::silence(3);
        assert_eq!(buffer.frames(), 3);
        assert_eq!(buffer.samples(), &[0.0; 6]);
    }
}
