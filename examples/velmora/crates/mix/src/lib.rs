//! Mixing tracks down to one stereo buffer.

use velmora_audio_io::StereoBuffer;
use velmora_model::Track;

/// Sums the rendered tracks, each at its own gain, into a buffer of
/// `frames` frames; a shorter track leaves silence after its end.
pub fn mix_down(frames: usize, tracks: &[(&Track, StereoBuffer)]) -> StereoBuffer {
    let mut out = StereoBuffer::silence(frames);
    for (track, buffer) in tracks {
        let mut scaled = buffer.samples().to_vec();
        velmora_dsp::apply_gain(&mut scaled, track.gain);
        for (sum, sample) in out.samples_mut().iter_mut().zip(scaled) {
            *sum += sample;
        }
    }
    out
}

#[cfg(test)]
mod tests {
    use super::mix_down;
    use velmora_audio_io::StereoBuffer;
    use velmora_model::Track;

    #[test]
    fn sums_tracks_at_their_gain() {
        let loud = Track {
            gain: 1.0,
            ..Track::default()
        };
        let quiet = Track {
            gain: 0.5,
            ..Track::default()
        };
        let mut a = StereoBuffer::silence(2);
        a.samples_mut().fill(0.25);
        let mut b = StereoBuffer::silence(1);
        b.samples_mut().fill(0.5);
        let out = mix_down(2, &[(&loud, a), (&quiet, b)]);
        assert_eq!(out.samples(), &[0.5, 0.5, 0.25, 0.25]);
    }

    #[test]
    fn no_tracks_mix_to_silence() {
        assert_eq!(mix_down(3, &[]), StereoBuffer::silence(3));
    }
}
